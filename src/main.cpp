// SPDX-License-Identifier: MIT
//
// absval: asks for a whole number in Korean and answers with its absolute value.
//
// Every text is Korean encoded in EUC-KR, held here as those bytes and written
// exactly as they stand: no locale, no code page, no conversion. Each piece of
// text sits on its own line beside the Korean it spells. ASCII pieces are kept
// in literals of their own so that no hex escape runs into a following digit.

#include <cstdlib>
#include <iostream>
#include <limits>
#include <locale>

namespace {

// How std::cin reads the number: as the standard library's own num_get does
// by the classic rules (an optional sign, then decimal digits, stopping
// before the first character that cannot continue the number; no number
// reads as 0, one beyond the range as the nearest limit, both with failbit),
// but keeping only the value as it goes. Some libraries keep every digit
// until the number ends, so that a long run of digits costs memory in step
// with its length, and a read that runs out of memory reads as no number.
// operator>> for int reads through the long overload and narrows the result.
class DecimalNumGet : public std::num_get<char> {
protected:
    iter_type do_get(iter_type in, iter_type end, std::ios_base& stream,
                     std::ios_base::iostate& state, long& value) const override
    {
        if ((stream.flags() & std::ios_base::basefield) != std::ios_base::dec) {
            return std::num_get<char>::do_get(in, end, stream, state, value);
        }
        bool negative = false;
        if (in != end && (*in == '+' || *in == '-')) {
            negative = *in == '-';
            ++in;
        }
        // The value is gathered below zero, where long reaches one further,
        // and stops at the limit; the digits past it are still taken.
        const long limit = negative ? std::numeric_limits<long>::min()
                                    : -std::numeric_limits<long>::max();
        long gathered = 0;
        bool digits = false;
        bool beyond = false;
        for (; in != end; ++in) {
            const char character = *in;
            if (character < '0' || character > '9') {
                break;
            }
            const int digit = character - '0';
            digits = true;
            if (gathered < (limit + digit) / 10) {
                beyond = true;
            } else {
                gathered = gathered * 10 - digit;
            }
        }
        if (!digits) {
            value = 0;
            state = std::ios_base::failbit;
        } else if (beyond) {
            value = negative ? std::numeric_limits<long>::min() : std::numeric_limits<long>::max();
            state = std::ios_base::failbit;
        } else {
            value = negative ? gathered : -gathered;
        }
        if (in == end) {
            state |= std::ios_base::eofbit;
        }
        return in;
    }
};

}  // namespace

int main()
{
    // "절대값을 구하고 싶은 정수의 값을 입력하십시요 = ", with no line end: the
    // user types on the prompt's line. std::cin is tied to std::cout, so the
    // read below flushes the prompt before it waits for input.
    std::cout << "\xC0\xFD\xB4\xEB\xB0\xAA\xC0\xBB"          // 절대값을
                 " "
                 "\xB1\xB8\xC7\xCF\xB0\xED"                  // 구하고
                 " "
                 "\xBD\xCD\xC0\xBA"                          // 싶은
                 " "
                 "\xC1\xA4\xBC\xF6\xC0\xC7"                  // 정수의
                 " "
                 "\xB0\xAA\xC0\xBB"                          // 값을
                 " "
                 "\xC0\xD4\xB7\xC2\xC7\xCF\xBD\xCA\xBD\xC3\xBF\xE4"  // 입력하십시요
                 " = ";

    // One formatted read: white space is skipped, a sign is optional, and the
    // number ends before the first character that cannot continue it. Only
    // the number's reading is std::cin's own (above); the locale it reads in
    // is otherwise the classic one it started with. When no number is found
    // at all (empty input, only white space) the read leaves the variable
    // untouched, so it starts at 0 rather than unset.
    std::cin.imbue(std::locale(std::cin.getloc(), new DecimalNumGet));
    int 입력 = 0;
    std::cin >> 입력;

    // "입력한 정수<n>의 절대값은 <|n|>입니다", then a line end. The absolute
    // value is taken in long long: -2147483648 has no positive twin in int.
    std::cout << "\xC0\xD4\xB7\xC2\xC7\xD1"                  // 입력한
                 " "
                 "\xC1\xA4\xBC\xF6"                          // 정수
              << 입력
              << "\xC0\xC7"                                  // 의
                 " "
                 "\xC0\xFD\xB4\xEB\xB0\xAA\xC0\xBA"          // 절대값은
                 " "
              << std::abs(static_cast<long long>(입력))
              << "\xC0\xD4\xB4\xCF\xB4\xD9"                  // 입니다
              << std::endl;

    // std::endl has flushed the line. If any write failed on the way (a full
    // disk, a closed pipe or descriptor), the answer never reached its reader
    // and the exit status says so.
    return std::cout.fail() ? 1 : 0;
}
