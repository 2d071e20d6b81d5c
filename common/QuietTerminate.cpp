// std::terminate in a shipped program: abort, as libstdc++'s default handler does, but
// without first printing the exception's type to a standard error stream that a GUI
// program does not have. The default handler pulls in libstdc++'s whole name demangler
// (about 45 KB) for that message. Linked as an object of each program (from a library
// the linker would not come back for it), it takes the place of the library's handler.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    std::abort();
}
}  // namespace __gnu_cxx
