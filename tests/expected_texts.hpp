// SPDX-License-Identifier: MIT
//
// What absval must write, in EUC-KR, written out here apart from the
// program's source so that a wrong byte there is caught by the tests.
#pragma once

#include <string>

namespace expected {

// "절대값을 구하고 싶은 정수의 값을 입력하십시요 = "
inline const std::string prompt =
    "\xC0\xFD\xB4\xEB\xB0\xAA\xC0\xBB" " " "\xB1\xB8\xC7\xCF\xB0\xED" " "
    "\xBD\xCD\xC0\xBA" " " "\xC1\xA4\xBC\xF6\xC0\xC7" " " "\xB0\xAA\xC0\xBB" " "
    "\xC0\xD4\xB7\xC2\xC7\xCF\xBD\xCA\xBD\xC3\xBF\xE4" " = ";

// The whole output of a run whose read gave `shown`: the prompt, then
// "입력한 정수<shown>의 절대값은 <|shown|>입니다" and a line feed.
inline std::string output(long long shown)
{
    const long long absolute = shown < 0 ? -shown : shown;
    return prompt
        + "\xC0\xD4\xB7\xC2\xC7\xD1" " " "\xC1\xA4\xBC\xF6"      // 입력한 정수
        + std::to_string(shown)
        + "\xC0\xC7" " " "\xC0\xFD\xB4\xEB\xB0\xAA\xC0\xBA" " "  // 의 절대값은
        + std::to_string(absolute)
        + "\xC0\xD4\xB4\xCF\xB4\xD9"                            // 입니다
        + "\n";
}

}  // namespace expected
