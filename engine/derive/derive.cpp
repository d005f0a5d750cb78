// The pipeline: parse, read the model, emit. Each stage hands the next one
// a value; only the last writes.
#include "derive/derive.h"

#include "derive/model.h"

namespace zintel {

bool derive(Tokens tokens, Aborts aborts, Arena& arena, Out& out, Failure& fail) {
  Item item{};
  Model model{};
  if (parse(tokens, arena, item, fail) && read_model(tokens, item, arena, model, fail)) {
    emit(model, arena, out);
    return true;
  }
  if (fail.kind == FailKind::Panic && aborts != Aborts::Panic) {
    // Built with `panic = "abort"`, the crate's panic would abort the
    // compiler: the abort is a compile error instead.
    if (aborts == Aborts::AtCallSite) fail.start = fail.end = Span::call_site();
    fail.kind = FailKind::Error;
  }
  if (fail.kind != FailKind::Error) return false;
  emit_error(fail, arena, out);
  return true;
}

}  // namespace zintel
