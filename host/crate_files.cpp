/*
 * Turns a path argument into the list of Rust files to read, and finds in a parsed file the
 * modules it declares and where their files may be. `input_files` tells manifest, directory and
 * single file apart; a manifest's text goes through `TomlReader` into a `Manifest`, from which
 * `crate_files` appends the crate's roots before it calls itself for the workspace's members. The
 * set of manifests handed down that recursion keeps a crate from being read twice. For a file with
 * `follow` set, `module_declarations` takes its tokens, and `module_candidates` turns each
 * declaration into paths to try.
 */
#include "host/crate_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#include "host/report.h"

namespace zintel::host {
namespace fs = std::filesystem;
namespace {

// ---------------------------------------------------------------------------
// The little of a manifest that says where a crate's targets are. TOML is
// read only as far as that needs: table headers, and keys whose values are
// strings, booleans or arrays of strings; any other value is passed over.

struct Target {
  std::optional<std::string> name;
  std::optional<std::string> path;
};

// The `auto…` flags start true, so a manifest that does not mention them has its targets looked
// for on disk. `package` stays false for a manifest that holds only a workspace, and `crate_files`
// then goes straight to the members.
struct Manifest {
  bool package = false;
  std::string package_name;
  bool lib = false;
  std::optional<std::string> lib_path;
  std::vector<Target> bins, examples, tests, benches;
  bool autobins = true, autoexamples = true, autotests = true, autobenches = true;
  std::vector<std::string> members;
};

struct Value {
  std::vector<std::string> strings;
  std::optional<bool> boolean;
};

// One pass over the text with a single cursor, `at_`, shared by all the methods. After a header or
// a key `read` calls `skip_line`, so the helpers may stop in the middle of a value: what they
// leave is dropped up to the newline.
class TomlReader {
 public:
  explicit TomlReader(std::string text) : text_(std::move(text)) {}

  // Calls `entry(table, key, value)` for each key of the document; a new
  // `[[table]]` is announced as `entry(table, "", {})`.
  template <class Entry>
  void read(Entry entry) {
    std::string table;
    while (at_ < text_.size()) {
      skip_blank();
      if (at_ >= text_.size()) break;
      const char c = text_[at_];
      if (c == '\n') {
        ++at_;
      } else if (c == '#') {
        skip_line();
      } else if (c == '[') {
        const bool array = at_ + 1 < text_.size() && text_[at_ + 1] == '[';
        at_ += array ? 2 : 1;
        // For `[[bin]]` the cursor is past both opening brackets, so `key` gives `bin` and stops
        // at `]]`. `skip_line` then counts the depth down to -2, which is not above zero, and
        // still ends at the newline.
        table = key();
        skip_line();
        if (array) entry(table, std::string(), Value{});
      } else {
        std::string name = key();
        skip_blank();
        if (at_ >= text_.size() || text_[at_] != '=') {
          skip_line();
          continue;
        }
        ++at_;
        skip_blank();
        Value value;
        // A value counts only when it was read whole: `["a", 1]` fails at the number, and the `a`
        // already collected is dropped with it.
        if (read_value(value)) entry(table, name, value);
        skip_line();
      }
    }
  }

 private:
  void skip_blank() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  void skip_line() {
    int depth = 0;  // an array may go on over lines
    while (at_ < text_.size() && (text_[at_] != '\n' || depth > 0)) {
      const char c = text_[at_];
      // A quoted string is passed over in one step, so a `#` or a bracket inside it neither starts
      // a comment nor changes the depth. `string` moves past the opening quote even when it fails,
      // so the loop cannot stand still.
      if (c == '"' || c == '\'') {
        std::string ignored;
        string(ignored);
        continue;
      }
      if (c == '#') {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
        continue;
      }
      if (c == '[') ++depth;
      if (c == ']') --depth;
      ++at_;
    }
  }

  // A dotted key, its parts joined by `.`, quotes taken off.
  std::string key() {
    // `target.'cfg(unix)'.dependencies` comes out as `target.cfg(unix).dependencies`. Where no
    // quote and no bare-key character stands, the part is empty and the cursor stays, so the
    // caller has to look at what is there: `read` drops the line unless it finds `=`.
    std::string out;
    for (;;) {
      skip_blank();
      if (at_ >= text_.size()) break;
      const char c = text_[at_];
      if (c == '"' || c == '\'') {
        std::string part;
        string(part);
        out += part;
      } else {
        size_t start = at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) ||
                                      text_[at_] == '_' || text_[at_] == '-')) {
          ++at_;
        }
        out.append(text_, start, at_ - start);
      }
      skip_blank();
      if (at_ < text_.size() && text_[at_] == '.') {
        out += '.';
        ++at_;
        continue;
      }
      break;
    }
    return out;
  }

  // A basic or literal string at `at_` (one line; `"""` strings are read as
  // an empty string and what follows). False for anything else.
  bool string(std::string& out) {
    // The opening quote is taken without a test, so the caller must have seen one at `at_`.
    // Escapes are undone only between double quotes; `'a\n'` keeps its backslash and its `n`. On
    // false the cursor is at a newline or the end of the text.
    const char quote = text_[at_++];
    while (at_ < text_.size() && text_[at_] != quote && text_[at_] != '\n') {
      char c = text_[at_++];
      if (quote == '"' && c == '\\' && at_ < text_.size()) {
        c = text_[at_++];
        switch (c) {
          case 'n':
            c = '\n';
            break;
          case 't':
            c = '\t';
            break;
          default:
            break;  // `\"`, `\\`; a `\u` escape is kept as its letters
        }
      }
      out += c;
    }
    if (at_ >= text_.size() || text_[at_] != quote) return false;
    ++at_;
    return true;
  }

  bool read_value(Value& value) {
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '"' || c == '\'') {
      std::string s;
      if (!string(s)) return false;
      value.strings.push_back(std::move(s));
      return true;
    }
    // The cursor stays on the word: `read` skips the rest of the line in any case.
    if (text_.compare(at_, 4, "true") == 0) {
      value.boolean = true;
      return true;
    }
    if (text_.compare(at_, 5, "false") == 0) {
      value.boolean = false;
      return true;
    }
    if (c != '[') return false;
    ++at_;
    for (;;) {
      // Commas count as white space, so a trailing comma, or items on lines of their own with
      // comments between them, need no special case.
      while (at_ < text_.size() &&
             (std::isspace(static_cast<unsigned char>(text_[at_])) || text_[at_] == ',')) {
        ++at_;
      }
      if (at_ >= text_.size()) return false;
      const char d = text_[at_];
      if (d == ']') {
        ++at_;
        return true;
      }
      if (d == '#') {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
        continue;
      }
      if (d != '"' && d != '\'') return false;
      std::string s;
      if (!string(s)) return false;
      value.strings.push_back(std::move(s));
    }
  }

  std::string text_;
  size_t at_ = 0;
};

// An empty file gives an empty string, not nullopt: inserting no characters sets the fail bit of
// `buffer`, while only the state of `in` is tested.
std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return buffer.str();
}

Manifest read_manifest(const std::string& text) {
  Manifest m;
  TomlReader reader(text);
  reader.read([&m](const std::string& table, const std::string& key, const Value& value) {
    auto string = [&value]() -> std::optional<std::string> {
      if (value.strings.size() == 1) return value.strings[0];
      return std::nullopt;
    };
    std::vector<Target>* targets = table == "bin"       ? &m.bins
                                   : table == "example" ? &m.examples
                                   : table == "test"    ? &m.tests
                                   : table == "bench"   ? &m.benches
                                                        : nullptr;
    // `[[bin]]` arrives first, as an empty key, and opens a new `Target`; the `name` and `path`
    // after it go to the last one opened. The tests for an empty list keep the keys of a plain
    // `[bin]`, which opens none, from calling `back()` on an empty vector.
    if (targets) {
      if (key.empty()) {
        targets->emplace_back();
      } else if (!targets->empty() && key == "path") {
        targets->back().path = string();
      } else if (!targets->empty() && key == "name") {
        targets->back().name = string();
      }
    } else if (table == "package") {
      m.package = true;
      if (key == "name" && string()) m.package_name = *string();
      bool* flag = key == "autobins"       ? &m.autobins
                   : key == "autoexamples" ? &m.autoexamples
                   : key == "autotests"    ? &m.autotests
                   : key == "autobenches"  ? &m.autobenches
                                           : nullptr;
      if (flag && value.boolean) *flag = *value.boolean;
    } else if (table == "lib") {
      m.lib = true;
      if (key == "path") m.lib_path = string();
    } else if (table == "workspace" && key == "members") {
      m.members = value.strings;
    }
  });
  return m;
}

// The `error_code` overload makes a path that is missing or cannot be examined a plain false
// instead of an exception. `is_dir` works the same way.
bool is_plain_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The entries of `dir`, sorted; none when it cannot be listed.
std::vector<fs::path> listing(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  // `ec` is tested before the iterator is used, so a failure to open the directory or to move on
  // ends the loop without a throw. Directory iterators promise no order; the sort below makes the
  // order of the files repeatable.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

ModuleFile root(const fs::path& path) { return ModuleFile{path, path.parent_path(), true}; }

// `DIR/*.rs` and `DIR/*/main.rs`, as cargo finds the targets of a kind.
void found_targets(const fs::path& dir, std::vector<ModuleFile>& out) {
  // In `tests`, both `a.rs` and `b/main.rs` are roots, but `common/mod.rs` is not, since `common`
  // has no `main.rs`. A directory that does not exist lists nothing, so callers need not test for
  // it.
  for (const fs::path& entry : listing(dir)) {
    if (entry.extension() == ".rs" && is_plain_file(entry)) {
      out.push_back(root(entry));
    } else if (is_plain_file(entry / "main.rs")) {
      out.push_back(root(entry / "main.rs"));
    }
  }
}

// The roots of the crate in `dir`, whose manifest is `text`; its workspace
// members' with them.
void crate_files(const fs::path& dir, const std::string& text, std::vector<ModuleFile>& out,
                 std::set<fs::path>& manifests) {
  const Manifest m = read_manifest(text);
  if (m.package) {
    const fs::path lib = m.lib_path ? dir / *m.lib_path : dir / "src" / "lib.rs";
    if (is_plain_file(lib)) out.push_back(root(lib));
    const fs::path main = dir / "src" / "main.rs";
    // `kind` is the directory's name and, for `bin`, also the sign for the special layout:
    // `src/bin` as the directory, and `src/main.rs` for the binary that has the package's name.
    // Named targets go in before found ones, and `out` is not searched for repeats, so a file that
    // is both named and found is listed twice.
    auto targets = [&](const std::vector<Target>& named, const char* kind, bool automatic) {
      for (const Target& t : named) {
        if (t.path) {
          // Taken as the manifest gives it, with no look at the disk, so a target whose file is
          // missing stays in the list.
          out.push_back(root(dir / *t.path));
        } else if (t.name && kind == std::string("bin") && *t.name == m.package_name &&
                   is_plain_file(main)) {
          out.push_back(root(main));
        } else if (t.name) {
          const fs::path alone =
              dir / (kind == std::string("bin") ? "src/bin" : kind) / (*t.name + ".rs");
          const fs::path nested =
              dir / (kind == std::string("bin") ? "src/bin" : kind) / *t.name / "main.rs";
          // `foo/main.rs` is chosen only when it exists and `foo.rs` does not. With neither on
          // disk `foo.rs` is listed, so a named target is not silently dropped.
          out.push_back(root(is_plain_file(alone) || !is_plain_file(nested) ? alone : nested));
        }
      }
      if (!automatic) return;
      if (kind == std::string("bin")) {
        if (is_plain_file(main)) out.push_back(root(main));
        found_targets(dir / "src" / "bin", out);
      } else {
        found_targets(dir / kind, out);
      }
    };
    targets(m.bins, "bin", m.autobins);
    targets(m.examples, "examples", m.autoexamples);
    targets(m.tests, "tests", m.autotests);
    targets(m.benches, "benches", m.autobenches);
  }
  for (const std::string& member : m.members) {
    std::vector<fs::path> dirs;
    const fs::path pattern = dir / member;
    // A `*` only as the last part of the path, as workspaces mostly write it.
    if (pattern.filename() == "*") {
      for (const fs::path& entry : listing(pattern.parent_path())) {
        if (is_dir(entry)) dirs.push_back(entry);
      }
    } else {
      dirs.push_back(pattern);
    }
    for (const fs::path& d : dirs) {
      std::error_code ec;
      // The canonical path goes into the set before the manifest is read, so `a` and `./a` count
      // as one member, and a member list that leads back to a crate already seen ends the
      // recursion. `input_files` puts the first manifest in for the same reason. A member whose
      // manifest cannot be read is passed over.
      const fs::path manifest = fs::weakly_canonical(d / "Cargo.toml", ec);
      if (!manifests.insert(manifest).second) continue;
      if (std::optional<std::string> member_text = read_text(d / "Cargo.toml")) {
        crate_files(d, *member_text, out, manifests);
      }
    }
  }
}

// Every `.rs` file below `dir`, but in `target` and hidden directories.
void every_rust_file(const fs::path& dir, std::vector<ModuleFile>& out) {
  // A stack in place of recursion: a directory's own files come first, then its subdirectories.
  // They are pushed in reverse so that they are popped in sorted order; with `a` and `b`, all of
  // `a` is read before `b`. The files get no `module_dir` because `follow` is false.
  std::vector<fs::path> work{dir};
  while (!work.empty()) {
    const fs::path d = work.back();
    work.pop_back();
    std::vector<fs::path> subdirectories;
    for (const fs::path& entry : listing(d)) {
      const std::string name = entry.filename().string();
      if (is_dir(entry)) {
        if (name != "target" && name[0] != '.') subdirectories.push_back(entry);
      } else if (entry.extension() == ".rs") {
        out.push_back(ModuleFile{entry, fs::path(), false});
      }
    }
    work.insert(work.end(), subdirectories.rbegin(), subdirectories.rend());
  }
}

// `#[path = "…"]`'s value, and whether the attribute is `cfg` or `cfg_attr`.
void read_attribute(const Group& brackets, std::optional<std::string>& path, bool& conditional) {
  // Nothing is reset here, so several attributes of one item add up, and the caller must start
  // both results afresh for each item. A path is taken only when it is the whole attribute:
  // `#[cfg_attr(unix, path = "x.rs")]` sets `conditional` and leaves `path` alone.
  const TokenStream& s = brackets.stream;
  if (s.empty()) return;
  if (s[0].is_ident("cfg") || s[0].is_ident("cfg_attr")) conditional = true;
  if (s.size() == 3 && s[0].is_ident("path") && s[1].is_punct('=') && s[2].literal()) {
    path = string_value(s[2].literal()->text);
  }
}

}  // namespace

bool input_files(const std::string& arg, std::vector<ModuleFile>& out, std::string& problem) {
  const fs::path path = arg;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) {
    problem = "cannot read `" + arg + "`: no such file or directory";
    return false;
  }
  std::set<fs::path> manifests;
  if (fs::is_directory(status)) {
    const fs::path manifest = path / "Cargo.toml";
    if (is_plain_file(manifest)) {
      std::optional<std::string> text = read_text(manifest);
      if (!text) {
        problem = "cannot read `" + shown_path(manifest) + "`";
        return false;
      }
      manifests.insert(fs::weakly_canonical(manifest, ec));
      crate_files(path, *text, out, manifests);
      return true;
    }
    for (const char* name : {"lib.rs", "main.rs"}) {
      if (is_plain_file(path / "src" / name)) out.push_back(root(path / "src" / name));
    }
    // An empty `out` is the sign that neither root was found, so the caller must pass the list in
    // empty.
    if (out.empty()) every_rust_file(path, out);
    return true;
  }
  if (path.filename() == "Cargo.toml") {
    std::optional<std::string> text = read_text(path);
    if (!text) {
      problem = "cannot read `" + arg + "`";
      return false;
    }
    manifests.insert(fs::weakly_canonical(path, ec));
    crate_files(path.parent_path(), *text, out, manifests);
    return true;
  }
  const bool is_root = path.filename() == "lib.rs" || path.filename() == "main.rs";
  out.push_back(ModuleFile{path, path.parent_path(), is_root});
  return true;
}

// Frames point into `file`, which must stay alive during the call. Only the braces of inline `mod`
// blocks become frames, so a `mod` inside a function body is not found. `mod a { mod b { mod c; }
// }` gives `c` with the blocks `a` and `b`.
std::vector<ModuleDeclaration> module_declarations(const TokenStream& file) {
  std::vector<ModuleDeclaration> out;
  struct Frame {
    const TokenStream* trees;
    std::vector<fs::path> blocks;
  };
  std::vector<Frame> work{{&file, {}}};
  while (!work.empty()) {
    const Frame frame = std::move(work.back());
    work.pop_back();
    const TokenStream& s = *frame.trees;
    std::vector<Frame> inner;
    size_t i = 0;
    while (i < s.size()) {
      // Declared inside the loop, so attributes count only for the item right after them. An inner
      // `#![…]` does not match the test below, because `!` stands between, and is stepped over
      // token by token.
      std::optional<std::string> path;
      bool conditional = false;
      while (i + 1 < s.size() && s[i].is_punct('#') && s[i + 1].is_group(Delimiter::Bracket)) {
        read_attribute(*s[i + 1].group(), path, conditional);
        i += 2;
      }
      const size_t first = i;
      if (i < s.size() && s[i].is_ident("pub")) {
        ++i;
        if (i < s.size() && s[i].is_group(Delimiter::Parenthesis)) ++i;
      }
      if (i + 2 < s.size() && s[i].is_ident("mod") && s[i + 1].ident()) {
        const std::string name = s[i + 1].ident()->text;
        if (s[i + 2].is_punct(';')) {
          out.push_back(ModuleDeclaration{name, path, conditional, frame.blocks, s[first].span(),
                                          s[i + 2].span()});
          i += 3;
          continue;
        }
        if (s[i + 2].is_group(Delimiter::Brace)) {
          Frame block{&s[i + 2].group()->stream, frame.blocks};
          block.blocks.push_back(path ? fs::path(*path) : fs::path(name));
          inner.push_back(std::move(block));
          i += 3;
          continue;
        }
      }
      // Keeps the loop moving. After a skipped `pub`, `i` is already further on and the next turn
      // starts at the token behind it; otherwise the token at `first` is stepped over here.
      if (i == first) ++i;
    }
    // The blocks are read in the order they come, after the file's own.
    work.insert(work.end(), std::make_move_iterator(inner.rbegin()),
                std::make_move_iterator(inner.rend()));
  }
  return out;
}

std::vector<ModuleFile> module_candidates(const ModuleFile& parent,
                                          const ModuleDeclaration& declaration) {
  // For `src/net.rs`, whose `module_dir` is `src/net`, `mod tcp;` gives `src/net/tcp.rs` and then
  // `src/net/tcp/mod.rs`, both with `src/net/tcp` for their own modules. With `#[path = "x.rs"]`
  // it gives `src/x.rs` alone, with `src`. The disk is not looked at; choosing the one that exists
  // is left to the caller.
  fs::path dir = parent.module_dir;
  for (const fs::path& block : declaration.blocks) dir /= block;
  if (declaration.path) {
    // Outside inline blocks a path is the file's own directory's.
    const fs::path base = declaration.blocks.empty() ? parent.path.parent_path() : dir;
    const fs::path file = base / *declaration.path;
    return {ModuleFile{file, file.parent_path(), true}};
  }
  return {ModuleFile{dir / (declaration.name + ".rs"), dir / declaration.name, true},
          ModuleFile{dir / declaration.name / "mod.rs", dir / declaration.name, true}};
}

std::string shown_path(const fs::path& path) {
  // The path is worked out from its text alone, so links are not followed: `./a/../b.rs` shows as
  // `b.rs`. An empty path, such as the parent of a bare file name, shows as `.`.
  std::string out = path.lexically_normal().generic_string();
  while (out.compare(0, 2, "./") == 0) out.erase(0, 2);
  return out.empty() ? "." : out;
}

}  // namespace zintel::host
