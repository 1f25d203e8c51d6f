// Installing: both programs and their manual pages land under the prefix and
// run from there; the Debian package holds the same files; the manual pages
// pass the formatter's warnings.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace velmorak::test {
namespace {

const std::string man_dir = VELMORAK_MAN_DIR;
const char* const pages[] = {"velmorak.1", "velmorak-dump.1"};

bool executable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

Result tool(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    RunOptions opts;
    opts.program = program;
    opts.env = {{"LC_ALL", "C"}, {"MANWIDTH", "80"}};
    return run(args, cwd, opts);
}

// The first of `names` found in /usr/bin or /bin, or "".
std::string find_tool(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
        if (executable(dir + name)) return dir + name;
    return "";
}

TEST(Install, BothProgramsAndTheirManualPages) {
    ScratchDir prefix;
    Result r = tool(VELMORAK_CMAKE, {"--install", VELMORAK_BUILD_DIR, "--prefix", prefix.path()}, prefix.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(executable(prefix.file("bin/velmorak")));
    EXPECT_TRUE(executable(prefix.file("bin/velmorak-dump")));
    for (const char* page : pages)
        EXPECT_EQ(read_file(prefix.file(std::string("share/man/man1/") + page)), read_file(man_dir + "/" + page))
            << page;

    // The installed programs run from there.
    Result v = tool(prefix.file("bin/velmorak"), {}, prefix.path());
    EXPECT_EQ(v.status, 1);
    EXPECT_EQ(v.err, usage("Minimum of two files must be specified"));
    Result d = tool(prefix.file("bin/velmorak-dump"), {"--version"}, prefix.path());
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.out.rfind("velmorak-dump ", 0), 0u) << d.out;
}

TEST(Install, DebianPackageHoldsBothPrograms) {
    const std::string dpkg_deb = find_tool("dpkg-deb");
    ASSERT_NE(dpkg_deb, "") << "dpkg-deb is missing";
    ScratchDir out;
    Result r = tool(VELMORAK_CPACK,
                    {"-G", "DEB", "--config", std::string(VELMORAK_BUILD_DIR) + "/CPackConfig.cmake", "-B", out.path()},
                    out.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string deb;
    for (const std::string& name : out.list())
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".deb") == 0) deb = out.file(name);
    ASSERT_NE(deb, "") << r.out;

    Result contents = tool(dpkg_deb, {"-c", deb}, out.path());
    ASSERT_EQ(contents.status, 0) << contents.err;
    for (const char* path : {"./usr/bin/velmorak\n", "./usr/bin/velmorak-dump\n",
                             "./usr/share/man/man1/velmorak.1\n", "./usr/share/man/man1/velmorak-dump.1\n"})
        EXPECT_NE(contents.out.find(std::string(" ") + path), std::string::npos) << path << contents.out;
    Result field = tool(dpkg_deb, {"-f", deb, "Package"}, out.path());
    EXPECT_EQ(field.out, "velmorak\n");
}

// groff with every warning on formats the pages without a word; man reads
// them as manual pages; mandoc's lint, where it is installed, has nothing to
// say either.
TEST(ManualPages, PassTheirLint) {
    ScratchDir dir;
    const std::string groff = find_tool("groff");
    const std::string man = find_tool("man");
    const std::string mandoc = find_tool("mandoc");
    ASSERT_NE(groff, "") << "groff is missing";
    ASSERT_NE(man, "") << "man is missing";
    const std::string titles[] = {"VELMORAK(1)", "VELMORAK-DUMP(1)"};
    for (std::size_t k = 0; k < 2; ++k) {
        const std::string page = man_dir + "/" + pages[k];
        SCOPED_TRACE(page);
        Result g = tool(groff, {"-man", "-ww", "-z", page}, dir.path());
        EXPECT_EQ(g.status, 0);
        EXPECT_EQ(g.err, "");
        Result m = tool(man, {"-l", page}, dir.path());
        EXPECT_EQ(m.status, 0);
        EXPECT_EQ(m.err, "");
        EXPECT_EQ(m.out.rfind(titles[k] + " ", 0), 0u) << m.out;
        for (const char* section : {"\nNAME\n", "\nSYNOPSIS\n", "\nDESCRIPTION\n", "\nEXIT STATUS\n", "\nDIAGNOSTICS\n"})
            EXPECT_NE(m.out.find(section), std::string::npos) << section;
        if (!mandoc.empty()) {
            Result l = tool(mandoc, {"-T", "lint", "-W", "warning", page}, dir.path());
            EXPECT_EQ(l.status, 0);
            EXPECT_EQ(l.out + l.err, "");
        }
    }
}

}  // namespace
}  // namespace velmorak::test
