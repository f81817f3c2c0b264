// A handler for a signal of the window's controls that shows an error it raises in the
// standard error box, so that no exception unwinds through Qt's signal code.
#pragma once

#include "platform/Exceptions.h"
#include "platform/MessageBox.h"

template <class THandler>
auto Guarded(THandler handler) {
    return [handler](auto&&...) {
        try {
            handler();
        } catch (const Exception& e) {
            ShowStandardError(e.Message());
        }
    };
}
