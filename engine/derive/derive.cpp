// The pipeline: parse, read the model, emit. Each stage hands the next one
// a value; only the last writes.
#include "derive/derive.h"

#include "derive/model.h"

namespace zintel {

bool derive(Tokens tokens, bool aborts_as_errors, Arena& arena, Out& out, Failure& fail) {
  Item item{};
  Model model{};
  if (parse(tokens, arena, item, fail) && read_model(tokens, item, arena, model, fail)) {
    emit(model, arena, out);
    return true;
  }
  if (fail.kind == FailKind::Panic && aborts_as_errors) {
    // Built with `panic = "abort"`, the crate's panic would abort the
    // compiler: the abort is a compile error instead.
    fail = Failure{FailKind::Error, Span::call_site(), Span::call_site(), fail.text};
  }
  if (fail.kind != FailKind::Error) return false;
  emit_error(fail, arena, out);
  return true;
}

}  // namespace zintel
