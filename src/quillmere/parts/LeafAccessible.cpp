/*
 * Answers for a self-drawn part through its host widget, and with null once the host is destroyed.
 */
#include "quillmere/parts/LeafAccessible.h"

#include <QWindow>

namespace quillmere {

QWindow* LeafAccessible::window() const {
    return host_ && host_->window() ? host_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* LeafAccessible::parent() const {
    return host_ ? QAccessible::queryAccessibleInterface(host_.data()) : nullptr;
}

}  // namespace quillmere
