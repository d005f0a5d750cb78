// zintel-expand on a whole source file: every item that derives `Display`
// (see derive_sites.h for which are found) is expanded as the compiler would
// hand it to the derive, and the file is printed as written with each
// generated implementation, laid out as rustfmt would (pretty.h), on the
// lines after its item.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "host/lexer.h"

namespace zintel::host {

// Expands the items of `text`, which lexed to `lexed`, and writes the file to
// `out`; with `only`, just the items of that name, each followed by its
// implementation. Every item whose expansion fails is reported on `err` with
// the file's own `FILE:LINE:COL` (`file` names it) and the rest go on.
//
// Returns the exit status: 0 all expanded, 1 some item failed, 2 no item
// named `only` derives `Display`.
int expand_file(const std::string& text, Lexed lexed, const std::string& file,
                const std::optional<std::string>& only, std::ostream& out, std::ostream& err);

}  // namespace zintel::host
