// Installing: both programs, their manual pages and their documentation land
// under the prefix and run from there, and the README's removal takes them
// away again; the Debian package holds the same files and lintian accepts
// it; the manual pages pass the formatter's warnings.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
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

// Every file under `root`, as paths relative to it, sorted.
std::vector<std::string> files_under(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (!e.is_directory()) files.push_back(std::filesystem::relative(e.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string gunzip(const std::string& path, const std::string& cwd) {
    Result r = tool(find_tool("gzip"), {"-dc", path}, cwd);
    EXPECT_EQ(r.status, 0) << path << r.err;
    return r.out;
}

// What an install puts under its prefix (`share` being its data folder),
// each file compared with the source it comes from.
void expect_installed_files(const std::string& root, const std::string& share, const std::string& cwd) {
    const std::string source = std::string(VELMORAK_MAN_DIR) + "/../";
    EXPECT_EQ(files_under(root),
              (std::vector<std::string>{"bin/velmorak", "bin/velmorak-dump", share + "/doc/velmorak/README.md",
                                        share + "/doc/velmorak/changelog.gz", share + "/doc/velmorak/copyright",
                                        share + "/man/man1/velmorak-dump.1.gz", share + "/man/man1/velmorak.1.gz"}));
    EXPECT_TRUE(executable(root + "/bin/velmorak"));
    EXPECT_TRUE(executable(root + "/bin/velmorak-dump"));
    for (const char* page : pages)
        EXPECT_EQ(gunzip(root + "/" + share + "/man/man1/" + page + ".gz", cwd), read_file(man_dir + "/" + page))
            << page;
    const std::string doc = root + "/" + share + "/doc/velmorak/";
    EXPECT_EQ(read_file(doc + "README.md"), read_file(source + "README.md"));
    EXPECT_EQ(read_file(doc + "copyright"), read_file(source + "packaging/debian/copyright"));
    EXPECT_EQ(gunzip(doc + "changelog.gz", cwd), read_file(source + "packaging/debian/changelog"));
}

// The README's removal of an install: the manifest lists every file.
const std::string removal = "xargs -d '\\n' rm -f -- < build/install_manifest.txt";

// cmake --install and the package both write build/install_manifest.txt,
// so the two run one after the other in this one test.
TEST(Install, PrefixAndDebianPackage) {
    ASSERT_NE(find_tool("gzip"), "") << "gzip is missing";
    {
        SCOPED_TRACE("cmake --install");
        ScratchDir prefix;
        Result r = tool(VELMORAK_CMAKE, {"--install", VELMORAK_BUILD_DIR, "--prefix", prefix.path()}, prefix.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        expect_installed_files(prefix.path(), "share", prefix.path());

        // The installed programs run from there.
        Result v = tool(prefix.file("bin/velmorak"), {}, prefix.path());
        EXPECT_EQ(v.status, 1);
        EXPECT_EQ(v.err, usage("Minimum of two files must be specified"));
        Result d = tool(prefix.file("bin/velmorak-dump"), {"--version"}, prefix.path());
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.out.rfind("velmorak-dump ", 0), 0u) << d.out;

        // The README's removal, with this build's folder for build/, leaves
        // no file behind.
        EXPECT_NE(read_file(std::string(VELMORAK_MAN_DIR) + "/../README.md").find("sudo " + removal),
                  std::string::npos);
        std::string command = removal;
        command.replace(command.find("build/"), 6, std::string(VELMORAK_BUILD_DIR) + "/");
        Result rm = tool("/bin/sh", {"-c", command}, prefix.path());
        EXPECT_EQ(rm.status, 0) << rm.err;
        EXPECT_EQ(rm.out + rm.err, "");
        EXPECT_EQ(files_under(prefix.path()), std::vector<std::string>{});
    }

    SCOPED_TRACE("Debian package");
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
    Result field = tool(dpkg_deb, {"-f", deb, "Package", "Version", "Maintainer"}, out.path());
    EXPECT_EQ(field.out,
              "Package: velmorak\nVersion: 0.1.0\nMaintainer: velmorak maintainers "
              "<maintainers@velmorak.example.org>\n");
    Result x = tool(dpkg_deb, {"-x", deb, out.file("root")}, out.path());
    ASSERT_EQ(x.status, 0) << x.err;
    expect_installed_files(out.file("root/usr"), "share", out.path());

    // lintian has no error and no warning; at its info level, no hardening
    // tag (the usage text's "seperated", fixed byte for byte, stays).
#ifdef VELMORAK_SANITIZED
    GTEST_SKIP() << "a sanitized build is not hardened; lintian judges the package of the plain build";
#endif
    const std::string lintian = find_tool("lintian");
    if (lintian.empty()) GTEST_SKIP() << "lintian is not installed (scripts/install-deps.sh installs it)";
    Result l = tool(lintian, {deb}, out.path());
    EXPECT_EQ(l.status, 0) << l.out << l.err;
    EXPECT_EQ(l.out, "");
    Result info = tool(lintian, {"-I", deb}, out.path());
    EXPECT_EQ(info.status, 0) << info.out << info.err;
    std::istringstream lines(info.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("I: velmorak: ", 0), 0u) << line;
        EXPECT_EQ(line.find("hardening"), std::string::npos) << line;
    }
    EXPECT_NE(info.out.find("I: velmorak: spelling-error-in-binary seperated separated [usr/bin/velmorak]\n"),
              std::string::npos)
        << info.out;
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
        for (const char* section :
             {"\nNAME\n", "\nSYNOPSIS\n", "\nDESCRIPTION\n", "\nEXIT STATUS\n", "\nDIAGNOSTICS\n"})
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
