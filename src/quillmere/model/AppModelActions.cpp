// The app model's generic action: a core operation for the current app, on
// a worker, with everything reloaded after it.
#include "quillmere/model/AppModel.h"
#include "quillmere/model/Background.h"
#include "stillbrook/facade/Wrenlow.h"

namespace quillmere {

using stillbrook::Wrenlow;

void AppModel::run(const std::string& label, std::function<std::optional<std::string>(Wrenlow&)> operation) {
    inBackground([operation = std::move(operation)](Wrenlow& core) { return operation(core); },
                 [this, label](std::variant<std::exception_ptr, std::optional<std::string>>& outcome) {
                     reloadAll();
                     if (outcome.index() == 0) {
                         fail(std::get<0>(outcome), label);
                     } else if (auto text = std::get<1>(outcome)) {
                         flash(*text);
                     }
                 });
}

}  // namespace quillmere
