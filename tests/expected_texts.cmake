# SPDX-License-Identifier: MIT
#
# What absval must write, in EUC-KR, as hex bytes: the one place the tests
# hold these texts. They are written out here apart from the program's source,
# so that a wrong byte there is caught. Configuring reads them
# (cmake/Facts.cmake) and writes them, in hex and in UTF-8, into the build's
# facts.json, which the other tests read, and into a header for the C++
# helpers (expected_texts.hpp.in). Blanks only make the bytes easier to read;
# they are not part of the text.

# "절대값을 구하고 싶은 정수의 값을 입력하십시요 = "
set(ABSVAL_PROMPT_HEX "c0fdb4ebb0aac0bb 20 b1b8c7cfb0ed 20 bdcdc0ba 20 c1a4bcf6c0c7 20 b0aac0bb 20 c0d4b7c2c7cfbdcabdc3bfe4 20 3d 20")
# "입력한 정수"
set(ABSVAL_LEAD_IN_HEX "c0d4b7c2c7d1 20 c1a4bcf6")
# "의 절대값은 "
set(ABSVAL_MIDDLE_HEX "c0c7 20 c0fdb4ebb0aac0ba 20")
# "입니다"
set(ABSVAL_CLOSING_HEX "c0d4b4cfb4d9")
