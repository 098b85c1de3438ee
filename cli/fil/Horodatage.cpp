/*
 * Turns clock readings into seconds and microseconds, and into fixed-width UTC text. Horodateur
 * keeps the text of the last second it wrote, so calls within the same second only redo the six
 * fraction digits.
 */
#include "cli/fil/Horodatage.h"

#include <cstring>

namespace vantrel::cli::fil {

namespace {

// Holds for 0 to 99 only; a larger value would give a character that is no digit.
void deuxChiffres(char* ici, unsigned v)
{
    ici[0] = static_cast<char>('0' + v / 10);
    ici[1] = static_cast<char>('0' + v % 10);
}

} // namespace

Instant Decomposer(Horloge::time_point t)
{
    const auto us = std::chrono::floor<std::chrono::microseconds>(t).time_since_epoch().count();
    int64_t s = us / 1000000;
    int64_t reste = us % 1000000;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 µs gives s = 0 and
    // reste = -1, corrected to -1 s and 999999 µs.
    if (reste < 0) {
        reste += 1000000;
        --s;
    }
    return {s, static_cast<uint32_t>(reste)};
}

void Horodateur::Ecrire(Horloge::time_point t, char* ici)
{
    const Instant i = Decomposer(t);
    if (i.secondes != seconde_) {
        seconde_ = i.secondes;
        const std::chrono::sys_seconds s{std::chrono::seconds(i.secondes)};
        const auto jour = std::chrono::floor<std::chrono::days>(s);
        const std::chrono::year_month_day date{jour};
        const std::chrono::hh_mm_ss heure{s - jour};
        // Years 0..9999: the four digits the format has room for.
        int annee = static_cast<int>(date.year());
        annee = annee < 0 ? 0 : annee > 9999 ? 9999 : annee;
        deuxChiffres(date_, static_cast<unsigned>(annee / 100));
        deuxChiffres(date_ + 2, static_cast<unsigned>(annee % 100));
        date_[4] = '-';
        deuxChiffres(date_ + 5, static_cast<unsigned>(date.month()));
        date_[7] = '-';
        deuxChiffres(date_ + 8, static_cast<unsigned>(date.day()));
        date_[10] = 'T';
        deuxChiffres(date_ + 11, static_cast<unsigned>(heure.hours().count()));
        date_[13] = ':';
        deuxChiffres(date_ + 14, static_cast<unsigned>(heure.minutes().count()));
        date_[16] = ':';
        deuxChiffres(date_ + 17, static_cast<unsigned>(heure.seconds().count()));
    }
    std::memcpy(ici, date_, sizeof date_);
    ici[19] = '.';
    uint32_t us = i.microsecondes;
    // Filled from the last digit back, which keeps leading zeros: 42 becomes 000042. No
    // terminating null is written.
    for (int k = 25; k >= 20; --k) {
        ici[k] = static_cast<char>('0' + us % 10);
        us /= 10;
    }
    ici[26] = 'Z';
}

} // namespace vantrel::cli::fil
