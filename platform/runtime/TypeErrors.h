#pragma once
// The errors raised by boxing, reflection and calls by name. Callers that must
// not fail (calls into hot code) catch them and log.
#include <stdexcept>
#include <string>

namespace rt {

// A value was unboxed or assigned as a type it is not.
class InvalidCastException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An instance member was used without an instance.
class NullReferenceException : public std::runtime_error {
public:
    NullReferenceException() : std::runtime_error("Object reference not set to an instance of an object.") {}
    using std::runtime_error::runtime_error;
};

// A bad argument: wrong argument count, a value of the wrong type for a
// collection, a duplicate key, an unknown enum name.
class ArgumentException : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// An argument outside the values it may take (a negative capacity).
class ArgumentOutOfRangeException : public ArgumentException {
public:
    using ArgumentException::ArgumentException;
};

// A number that does not fit the type it is converted to.
class OverflowException : public std::overflow_error {
public:
    using std::overflow_error::overflow_error;
};

// A member or constructor that the caller asked for does not exist.
class MissingMemberException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An index past the end of an array or list, a key not in a dictionary.
class IndexOutOfRangeException : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

}  // namespace rt
