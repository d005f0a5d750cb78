// The engine builds with compilers this machine does not have (MSVC): all
// that one compiler has and another lacks sits in engine/base/compiler.h,
// one branch per compiler. These tests hold the rest of the C++ to that, and
// check that each compiler's predefined macros take its own branch, which
// for MSVC also compiles and runs here (clang with Microsoft's extensions).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = ZINTEL_SOURCE_DIR;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `source` with its comments and the contents of its string and character
// literals (raw strings included) blanked out, newlines kept, so that only
// code is searched and lines still count.
std::string code_of(const std::string& source) {
  std::string out = source;
  size_t i = 0;
  auto blank = [&](size_t from, size_t to) {
    for (size_t k = from; k < to && k < out.size(); ++k) {
      if (out[k] != '\n') out[k] = ' ';
    }
  };
  while (i < source.size()) {
    if (source.compare(i, 2, "//") == 0) {
      size_t end = source.find('\n', i);
      end = end == std::string::npos ? source.size() : end;
      blank(i, end);
      i = end;
    } else if (source.compare(i, 2, "/*") == 0) {
      size_t end = source.find("*/", i + 2);
      end = end == std::string::npos ? source.size() : end + 2;
      blank(i, end);
      i = end;
    } else if (source[i] == 'R' && i + 1 < source.size() && source[i + 1] == '"' &&
               (i == 0 || !(std::isalnum(static_cast<unsigned char>(source[i - 1])) ||
                            source[i - 1] == '_'))) {
      size_t open = source.find('(', i + 2);
      if (open == std::string::npos) break;
      std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
      size_t end = source.find(close, open);
      end = end == std::string::npos ? source.size() : end + close.size();
      blank(i + 2, end - 1);
      i = end;
    } else if (source[i] == '"' || source[i] == '\'') {
      // A digit separator (1'000) is not a character literal.
      if (source[i] == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(source[i - 1]))) {
        ++i;
        continue;
      }
      char quote = source[i];
      size_t k = i + 1;
      while (k < source.size() && source[k] != quote && source[k] != '\n')
        k += source[k] == '\\' ? 2 : 1;
      blank(i + 1, k);
      i = k + 1;
    } else {
      ++i;
    }
  }
  return out;
}

// What no standard compiler need share: reserved names (the compiler's and
// the system's), attributes of a vendor's namespace, pragmas but `once`, and
// asm.
const std::regex kCompilerSpecific(
    R"(\b(__[A-Za-z0-9_]*|_[A-Z][A-Za-z0-9_]*|asm)\b|\[\[\s*[A-Za-z_]\w*\s*::|#\s*pragma\s+(?!once\b)\w+|_Pragma)");

// Reserved names the standard gives every compiler.
const std::set<std::string> kStandard = {
    "__cplusplus", "__FILE__", "__LINE__",        "__func__",      "__DATE__",
    "__TIME__",    "__STDC__", "__STDC_HOSTED__", "__has_include", "__VA_ARGS__"};

// The compiler-specific names in `source`, each with its line.
std::vector<std::pair<long, std::string>> compiler_specific(const std::string& source) {
  std::vector<std::pair<long, std::string>> found;
  std::string code = code_of(source);
  for (auto it = std::sregex_iterator(code.begin(), code.end(), kCompilerSpecific);
       it != std::sregex_iterator(); ++it) {
    std::string token = it->str();
    if (kStandard.count(token)) continue;
    found.emplace_back(1 + std::count(code.begin(), code.begin() + it->position(), '\n'), token);
  }
  return found;
}

// Every compiler-specific name in the C++ sources of `dirs` outside the
// compiler header, as `file:line: name`.
std::vector<std::string> unguarded(const std::vector<std::string>& dirs) {
  std::vector<std::string> found;
  for (const std::string& dir : dirs) {
    for (const auto& entry : fs::recursive_directory_iterator(kSource / dir)) {
      const fs::path& path = entry.path();
      std::string ext = path.extension().string();
      if (ext != ".h" && ext != ".cpp" && ext != ".inc") continue;
      std::string name = fs::relative(path, kSource).generic_string();
      if (name == "engine/base/compiler.h") continue;
      for (const auto& [line, token] : compiler_specific(read_file(path))) {
        found.push_back(name + ":" + std::to_string(line) + ": " + token);
      }
    }
  }
  return found;
}

TEST(Compiler, NothingCompilerSpecificOutsideTheCompilerHeader) {
  std::vector<std::string> found = unguarded({"engine", "host"});
  std::string list;
  for (const std::string& f : found) list += "  " + f + "\n";
  EXPECT_TRUE(found.empty()) << "use or add a macro of engine/base/compiler.h instead:\n" << list;
}

// The scan itself, on what it must find and what it must let be.
TEST(Compiler, TheScanSeesCodeOnly) {
  struct Case {
    const char* code;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"void* f() { return __builtin_frame_address(0); }", {"__builtin_frame_address"}},
      {"[[gnu::noinline]] void f();", {"[[gnu::"}},
      {"[[ clang :: always_inline ]] void f();", {"[[ clang ::"}},
      {"__declspec(noinline) void f();", {"__declspec"}},
      {"#pragma GCC diagnostic push\n# pragma warning(disable : 4100)",
       {"#pragma GCC", "# pragma warning"}},
      {"#if defined(_MSC_VER) || defined(__linux__)\n#endif", {"_MSC_VER", "__linux__"}},
      {"asm(\"nop\"); _Pragma(\"once\")", {"asm", "_Pragma"}},
      {"int n = 1'000; long __reserved = 0;", {"__reserved"}},
      {"#pragma once\n[[noreturn]] void f(); [[nodiscard]] int g();", {}},
      {"// __builtin_expect in a comment\n/* [[gnu::cold]] */", {}},
      {"const char* s = \"__attribute__ [[gnu::x]]\"; char c = '_';", {}},
      {"auto s = R\"x(__builtin_trap() \")\" )x\";", {}},
      {"int a__b = 0; int _lower = 0; long n = __cplusplus + __LINE__;", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    for (const auto& hit : compiler_specific(c.code)) found.push_back(hit.second);
    EXPECT_EQ(found, c.found) << c.code;
  }
}

struct Command {
  int status;
  std::string output;
};

Command run(const std::string& command) {
  Command result{-1, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int raw = pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
  return result;
}

fs::path scratch(const std::string& name, const std::string& text) {
  fs::path path =
      fs::temp_directory_path() / ("zintel-compiler-" + std::to_string(getpid()) + "-" + name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Each compiler's predefined macros, given to this compiler with the others
// taken away: the header's macros expand to that compiler's forms, or the
// build stops on one it has no branch for.
TEST(Compiler, EachCompilerTakesItsBranch) {
  fs::path probe = scratch("probe.cpp",
                           "#include \"base/compiler.h\"\n"
                           "noinline: ZINTEL_NOINLINE\n"
                           "cold: ZINTEL_COLD\n"
                           "frame: ZINTEL_FRAME_ADDRESS()\n");
  struct Case {
    const char* compiler;
    const char* defines;
    std::vector<std::string> expect;  // empty: the build must stop
  };
  const std::vector<std::string> gnu = {"noinline: [[gnu::noinline]]",
                                        "cold: [[gnu::noinline, gnu::cold]]",
                                        "frame: __builtin_frame_address(0)"};
  const Case cases[] = {
      {"GCC", "-U__clang__ -D__GNUC__=12", gnu},
      {"Clang", "-U__GNUC__ -D__clang__=1", gnu},
      {"clang-cl", "-U__GNUC__ -D__clang__=1 -D_MSC_VER=1930", gnu},
      {"MSVC",
       "-U__GNUC__ -U__clang__ -D_MSC_VER=1930",
       {"noinline: __declspec(noinline)", "cold: __declspec(noinline)",
        "frame: _AddressOfReturnAddress()"}},
      {"none of them", "-U__GNUC__ -U__clang__ -U_MSC_VER", {}},
  };
  for (const Case& c : cases) {
    Command r = run(std::string(ZINTEL_CXX) + " -E -P " + c.defines + " -I" +
                    (kSource / "engine").string() + " " + probe.string());
    if (c.expect.empty()) {
      EXPECT_NE(r.status, 0) << c.compiler << "\n" << r.output;
      EXPECT_NE(r.output.find("no branch for this compiler"), std::string::npos)
          << c.compiler << "\n"
          << r.output;
      continue;
    }
    ASSERT_EQ(r.status, 0) << c.compiler << "\n" << r.output;
    for (const std::string& line : c.expect) {
      EXPECT_NE(r.output.find(line), std::string::npos)
          << c.compiler << ": no `" << line << "` in\n"
          << r.output;
    }
  }
  fs::remove(probe);
}

// The MSVC branch compiled and run: clang with Microsoft's extensions has
// __declspec and _AddressOfReturnAddress, and with GCC's and Clang's macros
// taken away reads the header as MSVC would. The frame address it gives
// lies just above the function's own locals, as the parser's bound needs.
TEST(Compiler, TheMsvcBranchCompilesAndRuns) {
  if (run("clang++ --version").status != 0) GTEST_SKIP() << "no clang++";
  fs::path source = scratch("msvc.cpp", R"(#include "base/compiler.h"
#include <cstdint>
#include <cstdio>
#if defined(__GNUC__) || defined(__clang__) || !defined(_MSC_VER)
#error not read as MSVC
#endif
#define TEXT(...) TEXT_OF(__VA_ARGS__)
#define TEXT_OF(...) #__VA_ARGS__
ZINTEL_NOINLINE long distance() {
  volatile char local = 0;
  auto frame = reinterpret_cast<std::intptr_t>(ZINTEL_FRAME_ADDRESS());
  return static_cast<long>(frame - reinterpret_cast<std::intptr_t>(&local));
}
ZINTEL_COLD int main() { std::printf("%ld %s\n", distance(), TEXT(ZINTEL_FRAME_ADDRESS())); }
)");
  fs::path binary = source;
  binary.replace_extension();
  Command build =
      run("clang++ -std=c++17 -O1 -fms-extensions -fdeclspec -U__GNUC__ -U__clang__ "
          "-D_MSC_VER=1930 -I" +
          (kSource / "engine").string() + " " + source.string() + " -o " + binary.string());
  ASSERT_EQ(build.status, 0) << build.output;
  Command probe = run(binary.string());
  ASSERT_EQ(probe.status, 0) << probe.output;
  char* form = nullptr;
  long distance = std::strtol(probe.output.c_str(), &form, 10);
  EXPECT_EQ(std::string(form), " _AddressOfReturnAddress()\n");
  EXPECT_GT(distance, 0) << probe.output;
  EXPECT_LT(distance, 256) << probe.output;
  fs::remove(source);
  fs::remove(binary);
}

}  // namespace
