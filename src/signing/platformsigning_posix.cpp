/*
 * Does the operating system's part of signing with POSIX calls: dlopen for a token's module,
 * termios and plain read() for a password. A Library holds its handle from construction to
 * destruction, so a pointer taken from symbol() is usable only while that object lives. No
 * certificate store is offered here, so the store functions answer false and an empty list.
 */
#include "platformsigning.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

namespace signing::platform {

Library::Library(const QString &path)
{
    // RTLD_NOW makes a module with unresolved functions fail here, where the reason can be
    // reported, and RTLD_LOCAL keeps its names away from libraries loaded later.
    m_handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char *reason = ::dlerror();
        throw SigningError(QStringLiteral("Não foi possível carregar o módulo do token \"%1\". %2")
                               .arg(path, QString::fromLocal8Bit(reason ? reason : "")));
    }
}

Library::~Library()
{
    if (m_handle)
        ::dlclose(m_handle);
}

void *Library::symbol(const char *name) const
{
    return ::dlsym(m_handle, name);
}

bool readSecretLine(const char *prompt, bool requireTerminal, Secret &out)
{
    out.clear();
    const bool terminal = ::isatty(STDIN_FILENO);
    if (requireTerminal && !terminal)
        return false;
    termios saved {};
    bool restore = false;
    if (terminal) {
        // Echo off before the prompt shows: what is typed after it is never echoed.
        if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            // The Enter key still moves the cursor to a new line, though nothing else is echoed.
            quiet.c_lflag |= ECHONL;
            // `restore` stays false when the switch fails, so the saved mode is written back only
            // if it was replaced.
            restore = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
        std::fputs(prompt, stderr);
        std::fflush(stderr);
    }
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Set before the line-end test, so an empty line returns true with an empty secret.
        any = true;
        if (c == '\n')
            break;
        if (c != '\r')
            out.append(c);
        c = 0;
    }
    if (restore)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return any;
}

bool hasSystemStore()
{
    return false;
}

std::vector<std::unique_ptr<SigningKey>> systemStoreKeys()
{
    return {};
}

} // namespace signing::platform
