#pragma once

#include <QVariant>

// The words of late binding, shared by the controls that offer a facade by
// dispatch identifier (Tovrasend, Varro6): how a member is reached and what
// the call reports. Members never fail towards their caller; a status other
// than Ok only tells the caller that its call reached no member or did not
// carry what the member takes.
enum class InvokeKind
{
    Method,
    PropertyGet,
    PropertyPut
};

enum class InvokeStatus
{
    Ok,
    UnknownMember, // no member answers to this identifier (and, for some controls, this kind)
    WrongKind,     // the member exists but is not reached this way (a put on a read-only one)
    BadArguments   // the call lacks an argument or carries one of the wrong type
};

struct InvokeResult
{
    InvokeStatus status = InvokeStatus::Ok;
    QVariant value; // a get's value or a method's return value
};
