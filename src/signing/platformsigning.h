#pragma once

#include "secret.h"
#include "signingkey.h"

#include <QString>

#include <memory>
#include <vector>

// What signing needs of the operating system: loading a token's PKCS #11 module, reading a
// password from the terminal, and the system's own certificate store where there is one.
namespace signing::platform {

// A shared library loaded for its functions (dlopen, LoadLibrary), unloaded when destroyed.
class Library final
{
public:
    // Throws SigningError naming the file and the system's reason.
    explicit Library(const QString &path);
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    ~Library();
    // nullptr when the library has no such function.
    void *symbol(const char *name) const;

private:
    void *m_handle = nullptr;
};

// Reads one line from standard input into `out`, without the line end. From a terminal the
// typed characters are not echoed and `prompt` goes to standard error; otherwise (a pipe, as
// with --senha-stdin) the line is read as it comes. The bytes go straight from the file
// descriptor into `out`, through no stream buffer. Returns false at end of input before a
// character, or when `requireTerminal` and standard input is no terminal.
bool readSecretLine(const char *prompt, bool requireTerminal, Secret &out);

// Whether the system has a certificate store of its own (Windows).
bool hasSystemStore();

// The certificates of the user's personal store that have a private key, each able to sign
// through the system (which asks for the card's PIN itself where the key is on a card).
// Empty where the system has no store. Throws SigningError when the store cannot be opened.
std::vector<std::unique_ptr<SigningKey>> systemStoreKeys();

} // namespace signing::platform
