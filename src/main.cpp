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
    // number ends before the first character that cannot continue it. When no
    // number is found at all (empty input, only white space) the read leaves
    // the variable untouched, so it starts at 0 rather than unset.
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
