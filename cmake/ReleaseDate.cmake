# SPDX-License-Identifier: MIT
#
# The release's day (ABSVAL_RELEASE_DATE, YYYY-MM-DD, set in the top
# CMakeLists.txt) in the forms the build needs:
#
#   absval_debian_date(<out> <date>)   the day as a Debian changelog dates an
#                                      entry: "Tue, 15 Dec 2026 00:00:00 +0000"
#   absval_source_date_epoch(<out> <date>)
#       the time every artifact is stamped with, in seconds since the epoch:
#       SOURCE_DATE_EPOCH as the environment has it when configuring (a
#       packager's), or else the start of the release's day in UTC, so that a
#       plain build makes the same bytes as any other build of the same tree
include_guard(GLOBAL)

# absval_date_parts(<date>) sets year, month and day in the caller's scope,
# as numbers, and year_written and day_written as the date writes them.
macro(absval_date_parts date)
  if(NOT "${date}" MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "absval: a date must be YYYY-MM-DD, not '${date}'")
  endif()
  set(year_written "${CMAKE_MATCH_1}")
  set(day_written "${CMAKE_MATCH_3}")
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
endmacro()

# The weekday by Sakamoto's method.
function(absval_debian_date out date)
  absval_date_parts("${date}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET months ${index} month_name)
  list(GET offsets ${index} offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  list(GET weekdays ${weekday} weekday_name)
  set(${out} "${weekday_name}, ${day_written} ${month_name} ${year_written} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# The days since 1970-01-01 by Howard Hinnant's days_from_civil, for years
# from 1970 on.
function(absval_source_date_epoch out date)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
      message(FATAL_ERROR "absval: SOURCE_DATE_EPOCH must be a number of seconds, not '$ENV{SOURCE_DATE_EPOCH}'")
    endif()
    set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()
  absval_date_parts("${date}")
  if(month GREATER 2)
    math(EXPR shifted_month "${month} - 3")
  else()
    math(EXPR year "${year} - 1")
    math(EXPR shifted_month "${month} + 9")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR seconds "(${era} * 146097 + ${day_of_era} - 719468) * 86400")
  set(${out} "${seconds}" PARENT_SCOPE)
endfunction()
