// Which files `zintel-expand --check` reads: the crates a path names, the
// files of their modules, found as rustc finds them, without a compiler.
//
// A path is a file, a crate's `Cargo.toml`, or a directory. A directory
// with a `Cargo.toml` is that crate; one without is searched for crate
// roots (`src/lib.rs`, `src/main.rs`), and failing those every `.rs` file
// below it is read, each alone. A crate's roots are the targets its
// manifest names (`[lib]`, `[[bin]]`, `[[example]]`, `[[test]]`,
// `[[bench]]` with their `path`) and those cargo finds itself
// (`src/lib.rs`, `src/main.rs`, `src/bin/`, `examples/`, `tests/`,
// `benches/`), and a workspace's members are crates too. From a root the
// `mod name;` declarations are followed (at the top level and in inline
// `mod` blocks) to `name.rs` or `name/mod.rs`, or to what `#[path = "…"]`
// names. A file given by itself is read alone, unless it is named `lib.rs`
// or `main.rs`: then it is a crate root too.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/tree.h"

namespace zintel::host {

struct ModuleFile {
  std::filesystem::path path;
  // Where the files of its modules are: its own directory for a crate
  // root, a `mod.rs` and a file named by `#[path]`; `DIR/NAME` for
  // `DIR/NAME.rs`.
  std::filesystem::path module_dir;
  bool follow = false;  // whether its `mod name;` declarations are followed
};

// The files `path` stands for, in the order they are read; false, after
// writing why to `problem`, when it cannot be read as one of the kinds
// above.
bool input_files(const std::string& path, std::vector<ModuleFile>& out, std::string& problem);

// A `mod name;` in a file.
struct ModuleDeclaration {
  std::string name;                 // without `r#`
  std::optional<std::string> path;  // of `#[path = "…"]`
  bool conditional = false;         // under `#[cfg(…)]` or `#[cfg_attr(…)]`
  // The inline `mod` blocks it is in, outermost first: their names, or
  // their own `#[path]` when they have one.
  std::vector<std::filesystem::path> blocks;
  Span first;  // its first token after its attributes (`pub` or `mod`)
  Span last;   // its `;`
};

std::vector<ModuleDeclaration> module_declarations(const TokenStream& file);

// Where the file of `declaration` in `parent` may be: what `#[path]`
// names, or else `name.rs` and `name/mod.rs`; and how that file is read.
std::vector<ModuleFile> module_candidates(const ModuleFile& parent,
                                          const ModuleDeclaration& declaration);

// A path as the diagnostics show it: without `./` in front, `..` resolved
// where it can be.
std::string shown_path(const std::filesystem::path& path);

}  // namespace zintel::host
