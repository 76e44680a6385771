#pragma once
// The fatal errors of a Publisher import: the file is not a Publisher file, is too old, or its
// container is broken.

#include <stdexcept>
#include <string>
#include <string_view>

namespace pagora::import::pub {

enum class PubFormatErrorKind { TooOld, Damaged, NotPub };

// The kind a message stands for: the Publisher-2000 message is TooOld, messages starting "The
// file is damaged" are Damaged, every other one NotPub.
PubFormatErrorKind pubFormatErrorKind(std::string_view message);

// "tooOld", "damaged" or "notPub".
const char* pubFormatErrorKindName(PubFormatErrorKind kind);

// Makes an import fail; the message is shown to people.
class PubFormatError : public std::runtime_error {
public:
    explicit PubFormatError(const std::string& message)
        : std::runtime_error(message), kind_(pubFormatErrorKind(message)) {}
    PubFormatError(const std::string& message, PubFormatErrorKind kind)
        : std::runtime_error(message), kind_(kind) {}

    PubFormatErrorKind kind() const { return kind_; }

private:
    PubFormatErrorKind kind_;
};

} // namespace pagora::import::pub
