# Bash completion for vantrel-cli: the link kinds, ports and listen, the requests and their place
# on the line, the options and the values of those that take a word from a list, device files
# after rtu, ports and listen's framing, files after the options that name one (--ca, --cert,
# --key, --pcap, --trace).
# Installed as /usr/share/bash-completion/completions/vantrel-cli; works without the
# bash-completion package too (source it).

# The arguments each request takes.
_vantrel_cli_arguments()
{
    case $1 in
    read-holding | read-input | write-single | write-multiple | read-coils | read-discrete | write-coil | write-coils) echo 2 ;;
    read-write) echo 4 ;;
    *) echo 0 ;;
    esac
}

# The words an option's value is one of; nothing for a number or a free text.
_vantrel_cli_valeurs()
{
    case $1 in
    --type) echo "hex u16 i16 u32 i32 f32 u64 i64 f64 ascii" ;;
    --order) echo "ABCD CDAB BADC DCBA" ;;
    --parity) echo "none even odd mark space" ;;
    --stop-bits) echo "1 1.5 2" ;;
    --data-bits) echo "5 6 7 8" ;;
    --in-flight) echo "1 2 3" ;;
    --baud) echo "1200 2400 4800 9600 19200 38400 57600 115200" ;;
    esac
}

# Whether a word may follow --trace without being its file: an option, a link, a request, scan,
# listen and its framings.
_vantrel_cli_suite()
{
    [[ $1 == -* || " tcp rtu rtutcp tls scan ports listen ascii $2 " == *" $1 "* ]]
}

_vantrel_cli()
{
    local requetes="read-holding read-input write-single write-multiple read-write read-coils read-discrete write-coil write-coils read-device-id"
    local options="--unit --timeout --cycle --count --duration --in-flight --type --order --csv --json --baud --data-bits --parity --stop-bits --rs485 --rs485-delays --rts --rts-delays --ca --server-name --cert --key --insecure --echo --trace --pcap --help"
    local avecValeur=" --unit --timeout --cycle --count --duration --in-flight --type --order --baud --data-bits --parity --stop-bits --rs485-delays --rts-delays --ca --server-name --cert --key --pcap "
    # Their value is a file; --trace's too, when it has one.
    local fichiers=" --ca --cert --key --pcap --trace "

    # The words as typed up to the cursor, whole: COMP_WORDS is cut at ":" (127.0.0.1:502) and "=".
    local ligne=${COMP_LINE:0:COMP_POINT}
    local -a mots
    read -ra mots <<<"$ligne"
    local cur=""
    if [[ -n $ligne && $ligne != *[[:space:]] ]]; then
        cur=${mots[${#mots[@]} - 1]}
        unset 'mots[${#mots[@]}-1]'
    fi
    COMPREPLY=()

    # --name=value: the value, behind "=" unless "=" cuts the words.
    if [[ $cur == --*=* ]]; then
        local nom=${cur%%=*} valeur=${cur#*=}
        local -a choix
        if [[ $fichiers == *" $nom "* ]]; then
            mapfile -t choix < <(compgen -f -- "$valeur")
        else
            mapfile -t choix < <(compgen -W "$(_vantrel_cli_valeurs "$nom")" -- "$valeur")
        fi
        if [[ $COMP_WORDBREAKS != *=* ]]; then
            choix=("${choix[@]/#/$nom=}")
        fi
        COMPREPLY=("${choix[@]}")
        return 0
    fi
    local prev=""
    ((${#mots[@]} > 1)) && prev=${mots[${#mots[@]} - 1]}
    if [[ $fichiers == *" $prev "* && ($prev != --trace || -n $cur && $cur != -*) ]]; then
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        # --trace's file, or what may follow it without one.
        [[ $prev == --trace ]] && mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -W "tcp rtu rtutcp tls scan listen ascii $requetes" -- "$cur")
        compopt -o filenames 2>/dev/null
        return 0
    fi
    if [[ $avecValeur == *" $prev "* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_vantrel_cli_valeurs "$prev")" -- "$cur")
        return 0
    fi
    if [[ $cur == -* && $cur != -- ]]; then
        # The port report takes --json alone; the bus monitor, the line's settings and the outputs.
        [[ " ${mots[*]:1} " == *" ports "* ]] && options="--json --help"
        [[ " ${mots[*]:1} " == *" listen "* ]] && options="--baud --data-bits --parity --stop-bits --timeout --duration --json --trace --pcap --help"
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return 0
    fi

    # The words that are not options nor their values: the link, its address, the requests.
    local -a places
    local i mot
    for ((i = 1; i < ${#mots[@]}; i++)); do
        mot=${mots[i]}
        if [[ $mot == -- ]]; then
            places+=("$mot")
        elif [[ $mot == --trace ]]; then
            # Its file, when the next word is not what may follow it without one.
            ((i + 1 < ${#mots[@]})) && ! _vantrel_cli_suite "${mots[i + 1]}" "$requetes" && ((i++))
        elif [[ $mot == -* ]]; then
            [[ $mot != *=* && $avecValeur == *" $mot "* ]] && ((i++))
        else
            places+=("$mot")
        fi
    done

    local n=${#places[@]}
    local -a choix
    if ((n == 0)); then
        mapfile -t choix < <(compgen -W "tcp rtu rtutcp tls ports listen" -- "$cur")
    elif [[ ${places[0]} == listen ]] && ((n == 1)); then
        mapfile -t choix < <(compgen -W "rtu ascii" -- "$cur")
    elif [[ ${places[0]} == listen ]] && ((n > 2)); then
        return 0
    elif ((n == 1)) || [[ ${places[0]} == ports ]] || { [[ ${places[0]} == listen ]] && ((n == 2)); }; then
        [[ ${places[0]} == rtu || ${places[0]} == ports || ${places[0]} == listen ]] || return 0
        local appareil
        for appareil in /dev/ttyUSB* /dev/ttyACM* /dev/ttyS* /dev/ttyAMA* /dev/serial/by-id/* /dev/pts/[0-9]*; do
            [[ -e $appareil && $appareil == "$cur"* ]] && choix+=("$appareil")
        done
        # Any other path: a pseudo terminal's link, a device elsewhere.
        if [[ -n $cur ]]; then
            mapfile -t -O "${#choix[@]}" choix < <(compgen -f -- "$cur")
            compopt -o filenames 2>/dev/null
        fi
    else
        i=2
        if [[ ${places[2]:-} == scan ]]; then
            i=3
            # Its range, if one was given.
            ((i < n)) && [[ ${places[i]} != -- ]] && ((i++))
            if ((i == n)); then
                mapfile -t COMPREPLY < <(compgen -W "--" -- "$cur")
                return 0
            fi
            ((i++))
        fi
        # Request words, each followed by as many arguments as it takes.
        local requete="" reste=0
        for ((; i < n; i++)); do
            if ((reste > 0)); then
                ((reste--))
                continue
            fi
            requete=${places[i]}
            reste=$(_vantrel_cli_arguments "$requete")
        done
        if ((reste == 0)); then
            local motsRequetes=$requetes
            ((n == 2)) && motsRequetes+=" scan"
            mapfile -t choix < <(compgen -W "$motsRequetes" -- "$cur")
        elif [[ $requete == write-coil && $reste == 1 ]]; then
            mapfile -t choix < <(compgen -W "0 1" -- "$cur")
        fi
    fi
    COMPREPLY=("${choix[@]}")
    return 0
}

complete -F _vantrel_cli vantrel-cli
