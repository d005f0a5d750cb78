// Runs zintel-expand on the cases of golden files and compares what it
// prints with what the files expect.
//
//   golden_runner [--update] [--filter TEXT] [--rustfmt RUSTFMT] ZINTEL_EXPAND PATH...
//
// PATH is a `.golden` file or a directory of them. With --update the files
// are rewritten with what zintel-expand printed (missing sections are filled
// in); the changed cases are listed so that each can be reviewed by hand.
// --filter runs only the cases whose name contains TEXT. With --rustfmt,
// the file that each case of the whole-file mode prints (no `--canonical`
// among its arguments, exit status 0 or 1) must also pass
// `RUSTFMT --edition 2021 --check`: it parses, and it is laid out as rustfmt
// would lay it out.
//
// A golden file holds cases. Lines before the first case are a comment. A
// case starts with `=== NAME`; the lines up to its first section are notes
// (kept, not checked). Sections start with `--- KIND`:
//
//   --- args     the command-line arguments, on one line (split on spaces);
//                absent: none, so the input is read from standard input
//   --- input    the Rust source; it is written to `input.rs` in the working
//                directory and also given on standard input
//   --- file PATH  a file written to PATH (relative, `/` between its parts)
//                in the working directory, for cases that read several
//                files (a crate and its modules); a case has an input, or
//                files, or both, and standard input is empty without one
//   --- stdout   what zintel-expand must print on standard output
//   --- stderr   what it must print on standard error
//   --- status   its exit status
//
// Trailing blank lines of a section do not count, on either side of the
// comparison; a line ending is added to the input and to each file. A line
// of a section may not start with `=== ` or `--- `. Every case runs in a
// working directory of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kUsage[] =
    "usage: golden_runner [--update] [--filter TEXT] [--rustfmt RUSTFMT] ZINTEL_EXPAND PATH...\n";

// Seconds a case may run before it is killed.
constexpr unsigned kTimeoutSeconds = 20;

struct Section {
  bool present = false;
  std::string text;  // lines joined by '\n', no trailing line break
};

struct Case {
  std::string name;
  int line = 0;  // of the `===` header
  std::vector<std::string> notes;
  Section args, input, stdout_text, stderr_text, status;
  std::vector<std::pair<std::string, Section>> files;  // in the order given
};

struct GoldenFile {
  fs::path path;
  std::vector<std::string> preamble;
  std::vector<Case> cases;
};

struct Outcome {
  std::string stdout_text;
  std::string stderr_text;
  std::string status;  // the exit status, or "signal N"
};

bool starts_with(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string trim_trailing_newlines(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

std::string join_lines(std::vector<std::string> lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Parses a golden file; on a malformed one, says why and returns nothing.
std::optional<GoldenFile> parse_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << path.string() << ": cannot read\n";
    return std::nullopt;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  GoldenFile file;
  file.path = path;
  const std::vector<std::string> lines = split_lines(buffer.str());

  Case* current = nullptr;
  Section* section = nullptr;
  std::vector<std::string> pending;  // lines of the open section or the notes
  auto close = [&]() {
    if (section) {
      section->present = true;
      section->text = join_lines(std::move(pending));
    } else if (current) {
      while (!pending.empty() && pending.back().empty()) pending.pop_back();
      current->notes = std::move(pending);
    } else {
      while (!pending.empty() && pending.back().empty()) pending.pop_back();
      file.preamble = std::move(pending);
    }
    pending.clear();
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string where = path.string() + ":" + std::to_string(i + 1) + ": ";
    if (starts_with(line, "=== ")) {
      close();
      file.cases.emplace_back();
      current = &file.cases.back();
      current->name = line.substr(4);
      current->line = static_cast<int>(i + 1);
      section = nullptr;
      for (size_t k = 0; k + 1 < file.cases.size(); ++k) {
        if (file.cases[k].name == current->name) {
          std::cerr << where << "a second case named `" << current->name << "`\n";
          return std::nullopt;
        }
      }
    } else if (starts_with(line, "--- ")) {
      if (!current) {
        std::cerr << where << "a section before the first `=== NAME`\n";
        return std::nullopt;
      }
      close();
      const std::string kind = line.substr(4);
      if (starts_with(kind, "file ")) {
        const std::string name = kind.substr(5);
        if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) {
          std::cerr << where << "`--- file` takes a relative path inside the case\n";
          return std::nullopt;
        }
        current->files.emplace_back(name, Section{});
        section = &current->files.back().second;
        continue;
      }
      section = kind == "args"     ? &current->args
                : kind == "input"  ? &current->input
                : kind == "stdout" ? &current->stdout_text
                : kind == "stderr" ? &current->stderr_text
                : kind == "status" ? &current->status
                                   : nullptr;
      if (!section) {
        std::cerr << where << "unknown section `" << kind << "`\n";
        return std::nullopt;
      }
      if (section->present) {
        std::cerr << where << "a second `--- " << kind << "` in case `" << current->name << "`\n";
        return std::nullopt;
      }
    } else {
      pending.push_back(line);
    }
  }
  close();
  for (const Case& c : file.cases) {
    if (!c.input.present && c.files.empty()) {
      std::cerr << path.string() << ":" << c.line << ": case `" << c.name
                << "` has neither an input nor files\n";
      return std::nullopt;
    }
  }
  return file;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Runs `args` (the program first) in `dir` with standard input from
// `input`; standard output and error are collected in `dir`.
std::optional<Outcome> run_program(std::vector<std::string> args, const fs::path& dir,
                                   const fs::path& input) {
  const fs::path out = dir / "stdout";
  const fs::path err = dir / "stderr";
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    std::cerr << "fork: " << std::strerror(errno) << "\n";
    return std::nullopt;
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    int in_fd = open(input.c_str(), O_RDONLY);
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || chdir(dir.c_str()) != 0) _exit(126);
    if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(126);
    alarm(kTimeoutSeconds);  // survives exec: a hanging run is killed
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      std::cerr << "waitpid: " << std::strerror(errno) << "\n";
      return std::nullopt;
    }
  }
  Outcome outcome;
  outcome.stdout_text = trim_trailing_newlines(read_file(out));
  outcome.stderr_text = trim_trailing_newlines(read_file(err));
  if (WIFEXITED(status)) {
    outcome.status = std::to_string(WEXITSTATUS(status));
  } else {
    outcome.status = "signal " + std::to_string(WTERMSIG(status));
  }
  return outcome;
}

bool write_text(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text << '\n';
  if (!f) std::cerr << "cannot write " << path.string() << "\n";
  return static_cast<bool>(f);
}

// Runs `program` with the case's arguments in a fresh `dir`, input from
// `input.rs`, after writing the case's files there.
std::optional<Outcome> run_case(const std::string& program, const Case& c, const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (!fs::create_directories(dir, ec)) {
    std::cerr << "cannot create " << dir.string() << "\n";
    return std::nullopt;
  }
  for (const auto& [name, section] : c.files) {
    const fs::path file = dir / name;
    fs::create_directories(file.parent_path(), ec);
    if (!write_text(file, section.text)) return std::nullopt;
  }
  // Without an input, standard input is an empty file beside the
  // directory, so that the case's files are all that is in it.
  const fs::path input = c.input.present ? dir / "input.rs" : dir.parent_path() / "no-input";
  if (c.input.present) {
    if (!write_text(input, c.input.text)) return std::nullopt;
  } else if (!(std::ofstream(input, std::ios::binary | std::ios::trunc))) {
    std::cerr << "cannot write " << input.string() << "\n";
    return std::nullopt;
  }
  std::vector<std::string> args{program};
  std::istringstream words(c.args.text);
  for (std::string word; words >> word;) args.push_back(word);
  return run_program(std::move(args), dir, input);
}

// True for a case of the whole-file mode that printed a file.
bool prints_a_file(const Case& c, const Outcome& got) {
  std::istringstream words(c.args.text);
  for (std::string word; words >> word;) {
    if (word == "--canonical" || word == "--check") return false;
  }
  return got.status == "0" || got.status == "1";
}

// Whether rustfmt leaves the printed file as it is: it must parse, and be
// laid out as rustfmt lays it out. Prints the case when not.
std::optional<bool> rustfmt_accepts(const std::string& rustfmt, const GoldenFile& file,
                                    const Case& c, const Outcome& got, const fs::path& dir) {
  const fs::path printed = dir / "printed.rs";
  if (!write_text(printed, got.stdout_text)) return std::nullopt;
  std::optional<Outcome> checked = run_program(
      {rustfmt, "--edition", "2021", "--check", printed.string()}, dir, dir / "printed.rs");
  if (!checked) return std::nullopt;
  if (checked->status == "0") return true;
  std::cout << "FAIL " << file.path.string() << ":" << c.line << ": " << c.name
            << "\n  rustfmt --check exited with " << checked->status << ":\n";
  for (const std::string& line : split_lines(checked->stdout_text + "\n" + checked->stderr_text)) {
    std::cout << "    " << line << "\n";
  }
  return false;
}

// Shows how `actual` differs from `expected`, line by line.
void show_difference(const char* what, const std::string& expected, const std::string& actual) {
  std::cout << "  " << what << " differs:\n";
  const std::vector<std::string> e = split_lines(expected), a = split_lines(actual);
  for (const std::string& line : e) std::cout << "    - " << line << "\n";
  for (const std::string& line : a) std::cout << "    + " << line << "\n";
  for (size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
    const std::string& el = i < e.size() ? e[i] : std::string();
    const std::string& al = i < a.size() ? a[i] : std::string();
    if (el == al) continue;
    size_t col = 0;
    while (col < el.size() && col < al.size() && el[col] == al[col]) ++col;
    std::cout << "    first difference: line " << i + 1 << ", byte " << col + 1 << "\n";
    break;
  }
}

// Compares; prints the case when it fails.
bool check(const GoldenFile& file, const Case& c, const Outcome& got) {
  std::vector<std::string> missing;
  if (!c.stdout_text.present) missing.push_back("stdout");
  if (!c.stderr_text.present) missing.push_back("stderr");
  if (!c.status.present) missing.push_back("status");
  const bool same = missing.empty() && c.stdout_text.text == got.stdout_text &&
                    c.stderr_text.text == got.stderr_text && c.status.text == got.status;
  if (same) return true;
  std::cout << "FAIL " << file.path.string() << ":" << c.line << ": " << c.name << "\n";
  for (const std::string& kind : missing) {
    std::cout << "  no `--- " << kind << "` section (run with --update to fill it in)\n";
  }
  if (c.stdout_text.present && c.stdout_text.text != got.stdout_text) {
    show_difference("stdout", c.stdout_text.text, got.stdout_text);
  }
  if (c.stderr_text.present && c.stderr_text.text != got.stderr_text) {
    show_difference("stderr", c.stderr_text.text, got.stderr_text);
  }
  if (c.status.present && c.status.text != got.status) {
    std::cout << "  status: expected " << c.status.text << ", got " << got.status << "\n";
  }
  return false;
}

bool safe_to_write(const std::string& text) {
  for (const std::string& line : split_lines(text)) {
    if (starts_with(line, "=== ") || starts_with(line, "--- ")) return false;
  }
  return true;
}

void write_section(std::ostream& out, const char* kind, const Section& section) {
  out << "--- " << kind << "\n";
  if (!section.text.empty()) out << section.text << "\n";
}

bool write_file(const GoldenFile& file) {
  std::ostringstream out;
  for (const std::string& line : file.preamble) out << line << "\n";
  for (const Case& c : file.cases) {
    if (&c != &file.cases.front() || !file.preamble.empty()) out << "\n";
    out << "=== " << c.name << "\n";
    for (const std::string& line : c.notes) out << line << "\n";
    if (c.args.present) write_section(out, "args", c.args);
    if (c.input.present) write_section(out, "input", c.input);
    for (const auto& [name, section] : c.files)
      write_section(out, ("file " + name).c_str(), section);
    write_section(out, "stdout", c.stdout_text);
    write_section(out, "stderr", c.stderr_text);
    write_section(out, "status", c.status);
  }
  std::ofstream f(file.path, std::ios::binary | std::ios::trunc);
  f << out.str();
  return static_cast<bool>(f);
}

std::vector<fs::path> golden_files(const std::vector<std::string>& paths, bool& ok) {
  std::vector<fs::path> files;
  for (const std::string& p : paths) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      std::vector<fs::path> found;
      for (const auto& entry : fs::directory_iterator(p, ec)) {
        if (entry.path().extension() == ".golden") found.push_back(entry.path());
      }
      std::sort(found.begin(), found.end());
      if (found.empty()) {
        std::cerr << p << ": no .golden files\n";
        ok = false;
      }
      files.insert(files.end(), found.begin(), found.end());
    } else if (fs::exists(p, ec)) {
      files.emplace_back(p);
    } else {
      std::cerr << p << ": no such file or directory\n";
      ok = false;
    }
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  bool update = false;
  std::string filter;
  std::string rustfmt;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--update" || arg == "--bless") {
      update = true;
    } else if (arg == "--filter" && i + 1 < argc) {
      filter = argv[++i];
    } else if (arg == "--rustfmt" && i + 1 < argc) {
      rustfmt = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << kUsage;
      return 2;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() < 2) {
    std::cerr << kUsage;
    return 2;
  }
  std::error_code ec;
  const fs::path program = fs::absolute(positional[0], ec);
  if (ec || access(program.c_str(), X_OK) != 0) {
    std::cerr << positional[0] << ": not an executable program\n";
    return 2;
  }
  bool ok = true;
  const std::vector<fs::path> files =
      golden_files(std::vector<std::string>(positional.begin() + 1, positional.end()), ok);
  if (!ok) return 2;

  std::string scratch_template = (fs::temp_directory_path() / "zintel-golden-XXXXXX").string();
  if (!mkdtemp(scratch_template.data())) {
    std::cerr << "mkdtemp: " << std::strerror(errno) << "\n";
    return 2;
  }
  const fs::path scratch = scratch_template;

  int passed = 0, failed = 0, updated = 0;
  bool broken = false;
  for (const fs::path& path : files) {
    std::optional<GoldenFile> file = parse_file(path);
    if (!file) {
      broken = true;
      continue;
    }
    bool changed = false;
    for (Case& c : file->cases) {
      if (!filter.empty() && c.name.find(filter) == std::string::npos) continue;
      std::optional<Outcome> got = run_case(program.string(), c, scratch / "case");
      if (!got) {
        broken = true;
        break;
      }
      if (update) {
        if (!safe_to_write(got->stdout_text) || !safe_to_write(got->stderr_text)) {
          std::cout << "CANNOT UPDATE " << path.string() << ":" << c.line << ": " << c.name
                    << " (an output line starts with `=== ` or `--- `)\n";
          ++failed;
          continue;
        }
        Section out{true, got->stdout_text}, err{true, got->stderr_text}, st{true, got->status};
        const bool same = c.stdout_text.present && c.stdout_text.text == out.text &&
                          c.stderr_text.present && c.stderr_text.text == err.text &&
                          c.status.present && c.status.text == st.text;
        if (!same) {
          std::cout << "updated " << path.string() << ":" << c.line << ": " << c.name << "\n";
          c.stdout_text = out;
          c.stderr_text = err;
          c.status = st;
          changed = true;
          ++updated;
        }
        ++passed;
      } else if (!check(*file, c, *got)) {
        ++failed;
      } else if (!rustfmt.empty() && prints_a_file(c, *got)) {
        std::optional<bool> accepted = rustfmt_accepts(rustfmt, *file, c, *got, scratch);
        if (!accepted) {
          broken = true;
          break;
        }
        ++(*accepted ? passed : failed);
      } else {
        ++passed;
      }
    }
    if (changed && !write_file(*file)) {
      std::cerr << path.string() << ": cannot write\n";
      broken = true;
    }
  }
  fs::remove_all(scratch, ec);

  if (update) {
    std::cout << updated << " case(s) updated; review each change before relying on it\n";
  } else {
    std::cout << passed << " passed, " << failed << " failed\n";
  }
  if (broken) return 2;
  return failed == 0 ? 0 : 1;
}
