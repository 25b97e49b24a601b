// The day numbers of nodelist files: the date a day number stands for and
// which of the lists lying side by side is the current one.
//
// A day number names a day of the year, not a year. Each one is taken for
// the latest date with that day of the year that lies at most
// kListDaysAhead days after today: a weekly list is published for a coming
// Friday and may arrive before it, and any other date with that number lies
// a year or more back. So on 3 January NODELIST.358 is a list of the
// December just ended and NODELIST.002 the newer one; in November
// NODELIST.310 is newer than the NODELIST.010 and .049 of the same year.
// Day 366 exists only in years of 366 days (the years divisible by four, as
// for the day number itself): in any other year it stands for 31 December
// of the last such year, never for a day near today.
#ifndef ZELK_COMMON_NODELIST_DAYS_H_
#define ZELK_COMMON_NODELIST_DAYS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "host/host.h"

namespace zelk {

// How many days after today a nodelist may be dated.
constexpr int kListDaysAhead = 14;

// Fatal error 5 code: files match NLPATH + NODELIST + "*", but none of them
// is named by a day number.
constexpr long kNoNodelistNumberCode = 11;

// The number of a nodelist file: the decimal value of the leading digits
// after the NODELIST stem of `stemLength` characters (0 when there are
// none, 99999 for more digits than a day number can have).
int nodelistFileNumber(const std::string& fileName, size_t stemLength);

// How many days before `today` the date lies that the day number `number`
// stands for (negative for a list dated ahead, down to -kListDaysAhead).
// Returns false, leaving `age` alone, when `number` is no day number (below
// 1 or above 366).
bool nodelistAge(int number, const Date& today, int& age);

// The current nodelist among the files `names` (as found by NODELIST + "*",
// in directory order; the stem is `stemLength` characters long): the one
// whose day number stands for the latest date, the first of several that
// share it. Files whose number is no day number (archives such as
// NODELIST.Z75, the work file NODELIST.$$$, NODELIST.000, NODELIST.400) are
// passed over. Returns the index into `names`, or -1 when no file has a day
// number.
int chooseCurrentNodelist(const std::vector<std::string>& names, size_t stemLength,
                          const Date& today);

}  // namespace zelk

#endif  // ZELK_COMMON_NODELIST_DAYS_H_
