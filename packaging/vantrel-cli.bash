# Bash completion for vantrel-cli: the link kinds, ports and listen, the requests and their place
# on the line, the options and the values of those that take a word from a list, device files
# after rtu, ascii, ports and listen's framing, files after the options that name one (--ca,
# --cert, --key, --pcap, --trace, --map, --log, --html, --compare), after read and write the names
# of the --map file's entries, and an audit's own options once audit is on the line.
# Installed as /usr/share/bash-completion/completions/vantrel-cli; works without the
# bash-completion package too (source it).

# The arguments each request takes.
_vantrel_cli_arguments()
{
    case $1 in
    read-holding | read-input | write-single | write-multiple | read-coils | read-discrete | write-coil | write-coils) echo 2 ;;
    read-write) echo 4 ;;
    raw) echo 1 ;;
    diagnostic | read-file-record | write-file-record | read-fifo) echo 1 ;;
    mask-write) echo 3 ;;
    *) echo 0 ;;
    esac
}

# The words a request's last argument, which it may leave out, is one of when it has a list.
_vantrel_cli_facultatif()
{
    case $1 in
    read-device-id) echo "basic regular extended" ;;
    diagnostic) echo "DATA" ;;
    esac
}

# The sub-functions of diagnostic known by name.
_vantrel_cli_sous_fonctions()
{
    echo "00 01 02 03 04 0A 0B 0C 0D 0E 0F 10 11 12 14"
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
    --sections) echo "identity functions map limits framing silence concurrency timing robustness" ;;
    esac
}

# Whether a word may follow --trace without being its file: an option, a link, a request, scan,
# watch, listen.
_vantrel_cli_suite()
{
    [[ $1 == -* || " tcp rtu rtutcp tls ascii asciitcp udp scan watch audit ports listen read write $2 " == *" $1 "* ]]
}

# The names of a register map's entries: the nom column of its CSV file, past its header.
_vantrel_cli_noms()
{
    [[ -r $1 ]] || return 0
    awk -F, '
        /^[[:space:]]*(#|$)/ { next }
        !entete { for (i = 1; i <= NF; i++) { c = tolower($i); gsub(/[[:space:]"]/, "", c); if (c == "nom") col = i }
                  entete = 1; next }
        col { n = $col; gsub(/[[:space:]"]/, "", n); if (n != "") print n }' "$1" 2>/dev/null
}

_vantrel_cli()
{
    local requetes="read-holding read-input write-single write-multiple read-write read-coils read-discrete write-coil write-coils read-device-id read-exception-status diagnostic comm-event-counter comm-event-log report-server-id read-file-record write-file-record mask-write read-fifo raw"
    # Requests that name what they reach: a PLC reference, or with --map the entries' names.
    local nommees="read write"
    # Those that read: what watch takes, with read.
    local lectures="read-holding read-input read-write read-coils read-discrete read-device-id read-exception-status diagnostic comm-event-counter comm-event-log report-server-id read-file-record read-fifo"
    local options="--unit --timeout --cycle --count --duration --in-flight --type --order --csv --json --baud --data-bits --parity --stop-bits --rs485 --rs485-delays --rts --rts-delays --ca --server-name --cert --key --insecure --echo --silence --trace --pcap --decimal --map --all --log --log-rotation --reconnect --help --version"
    local avecValeur=" --unit --timeout --cycle --count --duration --in-flight --type --order --baud --data-bits --parity --stop-bits --rs485-delays --rts-delays --ca --server-name --cert --key --pcap --map --log --log-rotation --silence --sections --scratch-registers --scratch-coils --samples --pause --html --compare --absent-unit --recover "
    # Their value is a file; --trace's too, when it has one.
    local fichiers=" --ca --cert --key --pcap --trace --map --log --html --compare "
    # An audit's: the link's and the output's, and its own; it chooses its requests itself.
    local optionsAudit="--unit --timeout --json --baud --data-bits --parity --stop-bits --rs485 --rs485-delays --rts --rts-delays --ca --server-name --cert --key --insecure --echo --silence --trace --pcap --decimal --sections --scratch-registers --scratch-coils --robustness --recover --samples --pause --absent-unit --html --compare --help"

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
        [[ $prev == --trace ]] && mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -W "tcp rtu rtutcp tls ascii asciitcp udp scan watch audit listen $requetes $nommees" -- "$cur")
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
        [[ " ${mots[*]:1} " == *" audit "* ]] && options=$optionsAudit
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return 0
    fi

    # The words that are not options nor their values: the link, its address, the requests.
    local -a places
    local i mot carte=""
    for ((i = 1; i < ${#mots[@]}; i++)); do
        mot=${mots[i]}
        if [[ $mot == --map=* ]]; then
            carte=${mot#--map=}
        elif [[ $mot == --map ]]; then
            carte=${mots[i + 1]:-}
        fi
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
        mapfile -t choix < <(compgen -W "tcp rtu rtutcp tls ascii asciitcp udp ports listen" -- "$cur")
    elif [[ ${places[0]} == listen ]] && ((n == 1)); then
        mapfile -t choix < <(compgen -W "rtu ascii" -- "$cur")
    elif [[ ${places[0]} == listen ]] && ((n > 2)); then
        return 0
    elif ((n == 1)) || [[ ${places[0]} == ports ]] || { [[ ${places[0]} == listen ]] && ((n == 2)); }; then
        [[ ${places[0]} == rtu || ${places[0]} == ascii || ${places[0]} == ports || ${places[0]} == listen ]] || return 0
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
        # An audit takes no request.
        [[ ${places[2]:-} == audit ]] && return 0
        local requete="" reste=0 veille=0
        if [[ ${places[2]:-} == watch ]]; then
            i=3
            veille=1
            # With a map, the names of its entries come first.
            [[ -n $carte ]] && requete=watch
        elif [[ ${places[2]:-} == scan ]]; then
            i=3
            # Its range, if one was given.
            ((i < n)) && [[ ${places[i]} != -- ]] && ((i++))
            if ((i == n)); then
                mapfile -t COMPREPLY < <(compgen -W "--" -- "$cur")
                return 0
            fi
            ((i++))
        fi
        # Request words, each followed by as many arguments as it takes, and the one it may
        # leave out when the next word is no request.
        local facultatif=""
        for ((; i < n; i++)); do
            mot=${places[i]}
            if [[ " $nommees " == *" $mot "* ]]; then
                requete=$mot
                reste=0
                continue
            fi
            # read and write take the words up to the next request.
            [[ ($requete == read || $requete == write || $requete == watch) && " $requetes " != *" $mot "* ]] && continue
            if ((reste > 0)); then
                ((reste--))
                ((reste == 0)) && facultatif=$(_vantrel_cli_facultatif "$requete")
                continue
            fi
            if [[ -n $facultatif && " $requetes " != *" ${places[i]} "* ]]; then
                facultatif=""
                continue
            fi
            requete=$mot
            reste=$(_vantrel_cli_arguments "$requete")
            facultatif=""
            ((reste == 0)) && facultatif=$(_vantrel_cli_facultatif "$requete")
        done
        if ((reste == 0)); then
            local motsRequetes="$requetes $nommees"
            ((veille)) && motsRequetes="$lectures read"
            ((n == 2)) && motsRequetes+=" scan watch audit"
            # A list of the optional argument's words, then the next requests.
            [[ -n $facultatif && $facultatif != DATA ]] && motsRequetes="$facultatif $motsRequetes"
            # After read, write or watch, with a map, its entries' names (write: NAME=).
            if [[ -n $carte && ($requete == read || $requete == write || $requete == watch) ]]; then
                local noms
                noms=$(_vantrel_cli_noms "$carte")
                if [[ $requete == write ]]; then
                    mapfile -t choix < <(compgen -W "$noms" -S = -- "$cur")
                    compopt -o nospace 2>/dev/null
                elif [[ $requete == read ]]; then
                    mapfile -t choix < <(compgen -W "$noms --all" -- "$cur")
                else
                    mapfile -t choix < <(compgen -W "$noms" -- "$cur")
                fi
                mapfile -t -O "${#choix[@]}" choix < <(compgen -W "$motsRequetes" -- "$cur")
                COMPREPLY=("${choix[@]}")
                return 0
            fi
            mapfile -t choix < <(compgen -W "$motsRequetes" -- "$cur")
        elif [[ $requete == write-coil && $reste == 1 ]]; then
            mapfile -t choix < <(compgen -W "0 1" -- "$cur")
        elif [[ $requete == diagnostic && $reste == 1 ]]; then
            mapfile -t choix < <(compgen -W "$(_vantrel_cli_sous_fonctions)" -- "$cur")
        fi
    fi
    COMPREPLY=("${choix[@]}")
    return 0
}

complete -F _vantrel_cli vantrel-cli
