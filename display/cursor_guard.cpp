#include "display/cursor_guard.h"

#include "base/failure.h"
#include "display/backend.h"
#include "display/display.h"

namespace lumora {

CursorGuard::CursorGuard(int cursor) : backend_(CurrentDisplayBackend()) {
    if (backend_ == nullptr) throw Failure("Could not load cursor");
    cross_ = backend_->LoadCrosshairCursor();
    if (cross_ == nullptr) throw Failure("Could not load cursor");
    previous_ = backend_->SetCursorShape(cross_);
    if (cursor != 1) {
        visible_ = cursor;
        backend_->ShowCursor(cursor != 0);
    }
}

CursorGuard::~CursorGuard() {
    // The backend may have been replaced (tests start the display layer afresh); only the one the
    // cursor came from can take it back.
    if (backend_ != CurrentDisplayBackend()) return;
    backend_->SetCursorShape(previous_);
    backend_->FreeCursorShape(cross_);
    if (visible_ == 0) backend_->ShowCursor(true);
}

void CursorGuard::Toggle() {
    visible_ = visible_ == 0 ? 1 : 0;
    backend_->ShowCursor(visible_ != 0);
}

}  // namespace lumora
