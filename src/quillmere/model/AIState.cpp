/*
 * Creates the shared state on first use and never deletes it.
 */
#include "quillmere/model/AIState.h"

namespace quillmere {

AIState& AIState::shared() {
    static AIState* state = new AIState;
    return *state;
}

}  // namespace quillmere
