// The start program: finds data/app.so beside its own executable, hands it the command-line arguments
// (already UTF-8 on Linux) and returns its exit code.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string executableDir() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string module = executableDir() + "/data/app.so";
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "virel: cannot load the application module %s: %s\n", module.c_str(), dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "virel_app_main"));
    if (!entry) {
        std::fprintf(stderr, "virel: %s has no entry point virel_app_main\n", module.c_str());
        return 1;
    }
    return entry(argc, argv);
}
