// Neither program has a console anyone reads, so the message that the C++
// runtime's default handler prints for an uncaught exception goes nowhere; to
// write it, the handler carries the C++ name demangler (~45 KB) into both
// programs, and the updater's copy into the launcher a second time. This one
// ends the process the same way (abort), without the message.
//
// It must be linked as an object of each program, not from a library: the
// runtime's reference to it is only seen after our libraries were searched.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
