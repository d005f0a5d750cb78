/*
 * Checks the derives and the `mod` declarations in the files of the given paths, or in standard
 * input, and turns the findings into diagnostics and an exit status. `check` resolves the paths
 * first, then feeds a single `Checker`: `crate_from` walks the files from a root with a work list,
 * and `one_file` lexes each text, reports on it and hands back the module files to visit next. The
 * counters and the set of visited files are shared by all paths, so `finish`, which sums them up,
 * must come last.
 */
#include "host/check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <utility>
#include <variant>

#include "host/crate_files.h"
#include "host/derive_check.h"
#include "host/derive_sites.h"
#include "host/diagnostic.h"
#include "host/lexer.h"
#include "host/report.h"

namespace zintel::host {
namespace fs = std::filesystem;
namespace {

constexpr int kExitClean = 0;
constexpr int kExitFound = 1;
constexpr int kExitUsage = 2;

class Checker {
 public:
  Checker(const CheckOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err), derives_(options.style) {}

  // Reads `root` and the files of its modules.
  void crate_from(const ModuleFile& root) {
    std::vector<ModuleFile> work{root};
    while (!work.empty()) {
      ModuleFile file = std::move(work.back());
      work.pop_back();
      std::error_code ec;
      // Entered before the file is read, under its canonical path, so a file reached by two
      // spellings or two declarations is checked once, and modules that lead back to each other
      // cannot loop.
      if (!seen_.insert(fs::weakly_canonical(file.path, ec)).second) continue;
      std::vector<ModuleFile> modules;
      std::ifstream in(file.path, std::ios::binary);
      std::stringstream buffer;
      buffer << in.rdbuf();
      // An empty file passes: copying no characters sets the fail bit of `buffer`, not of `in`.
      if (!in || in.bad()) {
        Diagnostic d;
        d.message = "cannot read `" + shown_path(file.path) + "`";
        report(d, "");
        continue;
      }
      one_file(shown_path(file.path), buffer.str(), file.follow ? &file : nullptr, modules);
      // Reversed because the work list is popped from its end: for `mod a; mod b;`, `b` is pushed
      // first, so `a` and everything below it is done before `b`.
      work.insert(work.end(), std::make_move_iterator(modules.rbegin()),
                  std::make_move_iterator(modules.rend()));
    }
  }

  // `text`, a file named `name`; with `parent`, the files of its `mod`
  // declarations go to `modules`.
  void one_file(const std::string& name, const std::string& text, const ModuleFile* parent,
                std::vector<ModuleFile>& modules) {
    // Counted before lexing, so a text that does not lex is in the summary's number, while a file
    // that could not be read is not.
    ++files_;
    LexResult lexed = lex(text);
    if (const LexError* error = std::get_if<LexError>(&lexed)) {
      Diagnostic d;
      d.message = error->message;
      d.file = name;
      d.has_range = true;
      // An empty range at the point of failure. Without tokens there is nothing more to look at,
      // so the file's modules are not followed either.
      d.range = SourceRange{error->position, error->position};
      report(d, text);
      return;
    }
    Lexed& input = std::get<Lexed>(lexed);
    const std::vector<DeriveSite> sites = find_derive_sites(input.tokens);
    std::vector<ModuleDeclaration> declarations;
    if (parent) declarations = module_declarations(input.tokens);
    const SpanMap spans(name, std::move(input.spans));
    // A file's diagnostics come in the order of the file, as rustc's do.
    std::vector<Diagnostic> found_here;
    for (const DeriveSite& site : sites) {
      for (Diagnostic& d : derives_.check(site, spans, text)) found_here.push_back(std::move(d));
    }
    for (const ModuleDeclaration& declaration : declarations) {
      std::vector<ModuleFile> candidates = module_candidates(*parent, declaration);
      std::vector<ModuleFile> found;
      for (ModuleFile& candidate : candidates) {
        std::error_code ec;
        // With `ec` a failed lookup does not throw; the candidate counts as absent. Paths are
        // moved out only on success, so when `found` is empty `candidates` is still whole for the
        // help text below.
        if (fs::is_regular_file(candidate.path, ec)) found.push_back(std::move(candidate));
      }
      if (found.size() == 1) {
        modules.push_back(std::move(found[0]));
        continue;
      }
      // rustc leaves out what `cfg` leaves out, file and all: it is not
      // evaluated here, so such a module's file may well be missing.
      if (found.empty() && declaration.conditional) continue;
      const SourceRange* first = spans.find(declaration.first);
      const SourceRange* last = spans.find(declaration.last);
      if (!first || !last) continue;  // every token of the file has its range
      Diagnostic d;
      d.file = name;
      d.has_range = true;
      d.range = SourceRange{first->start, last->end};
      const std::string module = "`" + declaration.name + "`";
      if (found.empty()) {
        d.code = "E0583";
        d.message = "file not found for module " + module;
        std::string help = "to create the module " + module + ", create file \"" +
                           shown_path(candidates[0].path) + "\"";
        if (candidates.size() > 1) help += " or \"" + shown_path(candidates[1].path) + "\"";
        d.notes.push_back(Note{"help", help});
      } else {
        d.code = "E0761";
        d.message = "file for module " + module + " found at both \"" + shown_path(found[0].path) +
                    "\" and \"" + shown_path(found[1].path) + "\"";
        d.notes.push_back(Note{"help", "delete or rename one of them to remove the ambiguity"});
      }
      found_here.push_back(std::move(d));
    }
    // Derive findings were added before module findings; a stable sort keeps that order where two
    // start at the same offset.
    std::stable_sort(found_here.begin(), found_here.end(),
                     [](const Diagnostic& a, const Diagnostic& b) {
                       return a.range.start.offset < b.range.start.offset;
                     });
    for (const Diagnostic& d : found_here) report(d, text);
  }

  int finish() {
    std::string summary = "zintel-expand: ";
    if (derives_.derives() == 0) {
      summary += "no item derives Display in the " + count(files_, "file") + " checked";
    } else {
      summary += "checked " + count(derives_.derives(), "derive") + " in " + count(files_, "file");
    }
    if (errors_ + warnings_ != 0) {
      summary += ": " + count(errors_, "error") + ", " + count(warnings_, "warning");
    }
    err_ << summary << "\n";
    if (errors_ != 0 || (options_.deny_warnings && warnings_ != 0)) return kExitFound;
    return kExitClean;
  }

 private:
  static std::string count(size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  }

  void report(const Diagnostic& d, const std::string& text) {
    // Whatever is not an error counts as a warning. The summary goes to `err_` in both modes, so
    // with `json` `out_` gets nothing but the rendered diagnostics.
    ++(d.level == Level::Error ? errors_ : warnings_);
    if (options_.json) {
      out_ << render_json(d, text);
    } else {
      err_ << render_human(d, text);
    }
  }

  // Held by reference: the options and both streams must outlive the checker.
  const CheckOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  DeriveChecker derives_;
  std::set<fs::path> seen_;
  size_t files_ = 0;
  size_t errors_ = 0;
  size_t warnings_ = 0;
};

}  // namespace

int check(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  // Every path is looked at before anything is checked: a bad one is a bad
  // command line.
  std::vector<std::vector<ModuleFile>> inputs;
  for (const std::string& path : options.paths) {
    // Standard input gets an empty entry too, which keeps `inputs[i]` in step with
    // `options.paths[i]`.
    inputs.emplace_back();
    if (path == "-") continue;
    std::string problem;
    if (!input_files(path, inputs.back(), problem)) {
      err << "zintel-expand: " << problem << "\n";
      return kExitUsage;
    }
  }
  Checker checker(options, out, err);
  for (size_t i = 0; i < options.paths.size(); ++i) {
    if (options.paths[i] == "-") {
      std::string text(std::istreambuf_iterator<char>(std::cin), {});
      std::vector<ModuleFile> none;
      // Without a parent no `mod` declaration is looked up, so `none` stays empty.
      checker.one_file("<stdin>", text, nullptr, none);
      continue;
    }
    for (const ModuleFile& root : inputs[i]) checker.crate_from(root);
  }
  return checker.finish();
}

}  // namespace zintel::host
