// The main() of a test executable. A folder's tests are linked into one executable, which is
// reachable under each test's name (a hard link per test): started as tst_x, it runs tst_x,
// and the test sees its own name in argv[0] as it would in an executable of its own.
//   tst_x [QtTest options]        the test the executable was started as
//   tests_data tst_x [options]    a test picked by name
//   tests_data                    lists the tests it holds

#include "testregistry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, testregistry::Run> &tests()
{
    static std::map<std::string, testregistry::Run> all;
    return all;
}

#ifdef _WIN32
constexpr const char *separators = "/\\";
#else
constexpr const char *separators = "/";
#endif

std::string baseName(const std::string &path)
{
    std::string name = path.substr(path.find_last_of(separators) + 1);
#ifdef _WIN32
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
        name.resize(name.size() - 4);
#endif
    return name;
}

} // namespace

bool testregistry::add(const char *name, Run run)
{
    if (!tests().emplace(name, run).second) {
        std::fprintf(stderr, "two tests are named %s in one executable\n", name);
        std::abort();
    }
    return true;
}

int main(int argc, char *argv[])
{
    const auto &all = tests();
    if (argc < 1 || all.empty())
        return 2;
    const auto self = all.find(baseName(argv[0]));
    if (self != all.end())
        return self->second(argc, argv);
    if (argc >= 2) {
        if (const auto named = all.find(argv[1]); named != all.end()) {
            // The test sees itself started under its own name, beside this executable.
            std::string path = argv[0];
            path.resize(path.find_last_of(separators) + 1);
            path += argv[1];
            std::vector<char *> args { path.data() };
            args.insert(args.end(), argv + 2, argv + argc);
            args.push_back(nullptr);
            return named->second(argc - 1, args.data());
        }
    }
    if (all.size() == 1)
        return all.begin()->second(argc, argv);
    std::fprintf(stderr, "usage: %s TEST [options]\ntests:\n", argv[0]);
    for (const auto &[name, run] : all)
        std::fprintf(stderr, "  %s\n", name.c_str());
    return 2;
}
