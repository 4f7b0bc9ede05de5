#pragma once
// The stored form of the remote access password (the login of the REST
// interface and the status page), shared by the API library that stores it
// and the main program that checks it.
//
// The current form names its scheme, so that a check knows how to read it:
//   pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>
// PBKDF2-HMAC-SHA256 of the UTF-8 password with a random salt of 16 bytes
// per stored password, a key of 32 bytes. The older form (40 lower-case hex
// digits: SHA-1 iterated 1,301 times with one salt for every installation)
// is still read, so that an existing database logs in, and is replaced at
// the next successful login or save.

#include <QByteArray>
#include <QString>

namespace RemotePassword
{
// Rounds of a new stored form.
inline constexpr int kIterations = 200000;

enum class Form
{
    Empty,   // no password stored: every login is refused
    Current, // the salted PBKDF2 form
    Legacy,  // the old SHA-1 form
    Damaged  // neither: refused, and named in the log by the caller
};

// A new stored form of password with a fresh random salt; empty when the
// system's random source or the derivation fails.
QString Derive(const QString &password, int iterations = kIterations);
// The same with a given salt (tests).
QString Derive(const QString &password, int iterations, const QByteArray &salt);

// The old form.
QString LegacyHash(const QString &password);

Form FormOf(const QString &stored);

// True when password is the one of stored (either form). The comparison
// takes constant time. An empty or damaged stored form matches nothing, but
// the work of a current-form check is done all the same, so that the time
// taken tells nothing.
bool Matches(const QString &password, const QString &stored);
} // namespace RemotePassword
