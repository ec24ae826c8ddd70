/*
 * Lets only the LUV file input pass and throws a Failure that names the reason for any other kind.
 */
#include "setup/input_kind.h"

#include "base/failure.h"

namespace lumora {

void CheckInputKind(const Parameters& parameters) {
    switch (parameters.input_kind) {
        case InputKind::LuvFile:
            return;
        case InputKind::Meteor2:
            throw Failure("The Matrox Meteor-2 is not supported");
    }
    throw Failure("Unknown input type");
}

}  // namespace lumora
