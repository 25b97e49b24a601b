// The day numbers of nodelist files.
#include "common/nodelist_days.h"

#include "common/text.h"

namespace zelk {

namespace {

constexpr int kLongestYear = 366;

int daysInYear(int year) { return year % 4 == 0 ? 366 : 365; }

// A count of days that grows by one from each day to the next, for day
// `day` of year `year` (the years divisible by four having 366 days).
long serialDay(int year, int day) { return 365L * year + (year + 3) / 4 + day; }

}  // namespace

int nodelistFileNumber(const std::string& fileName, size_t stemLength) {
  int value = 0;
  for (size_t i = stemLength; i < fileName.size() && fileName[i] >= '0' && fileName[i] <= '9';
       ++i) {
    value = value * 10 + (fileName[i] - '0');
    if (value > 99999) return 99999;
  }
  return value;
}

bool nodelistAge(int number, const Date& today, int& age) {
  if (number < 1 || number > kLongestYear) return false;
  const long now = serialDay(today.year, dayNumber(today));
  const long latest = now + kListDaysAhead;
  // From the coming year back: any four years in a row hold one of 366 days.
  for (int year = today.year + 1; year >= today.year - 4; --year) {
    if (number > daysInYear(year)) continue;
    const long date = serialDay(year, number);
    if (date <= latest) {
      age = static_cast<int>(now - date);
      return true;
    }
  }
  return false;
}

int chooseCurrentNodelist(const std::vector<std::string>& names, size_t stemLength,
                          const Date& today) {
  int chosen = -1;
  int chosenAge = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    int age;
    if (!nodelistAge(nodelistFileNumber(names[i], stemLength), today, age)) continue;
    if (chosen < 0 || age < chosenAge) {
      chosen = static_cast<int>(i);
      chosenAge = age;
    }
  }
  return chosen;
}

}  // namespace zelk
