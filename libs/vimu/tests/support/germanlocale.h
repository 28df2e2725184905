// Switches the C locale of the test process to German (decimal comma), to show that number
// texts do not follow the user's locale.
#pragma once

#include <string>

namespace VimuTest {

// Sets LC_ALL to de_DE.UTF-8, making the locale first when running as root and it is
// missing. Returns false with the reason in `why` when it cannot be had.
bool setGermanLocale(std::string& why);
// Back to the "C" locale.
void resetLocale();

} // namespace VimuTest
