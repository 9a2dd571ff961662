/*
 * Builds a SoftHSM token in a folder of the caller's choice by running softhsm2-util and then
 * pkcs11-tool. makeToken writes a configuration file, initialises the token and imports three
 * objects, each step running only while the earlier ones succeeded. The result is an environment
 * to run under, since the module finds the token through it; the test's own environment is left
 * unchanged. Call available first, as makeToken does not check for the module or the tools.
 */
#pragma once

// A PKCS #11 token for the signing tests: SoftHSM2 with its own token folder, filled with a
// signer's key and certificate and the CA's certificate by pkcs11-tool.

#include "testpki.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

#include <tuple>

namespace softhsm {

inline constexpr const char *Module = "/usr/lib/softhsm/libsofthsm2.so";

inline bool available()
{
    return QFile::exists(QLatin1String(Module))
        && !QStandardPaths::findExecutable(QStringLiteral("softhsm2-util")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pkcs11-tool")).isEmpty();
}

// The environment under which the module finds the token (SOFTHSM2_CONF), or an empty one
// with the reason in `error`.
inline QProcessEnvironment makeToken(const QString &folder, const char *pin,
    const testpki::Certificate &signer, const testpki::Certificate &ca, QString *error)
{
    const QDir hsm(folder);
    // The configuration below names this folder as the token store, so it is created before
    // softhsm2-util runs.
    QDir().mkpath(hsm.filePath(QStringLiteral("tokens")));
    const QString conf = hsm.filePath(QStringLiteral("softhsm2.conf"));
    testpki::writeFile(conf,
        "directories.tokendir = " + hsm.filePath(QStringLiteral("tokens")).toUtf8()
            + "\nobjectstore.backend = file\nlog.level = ERROR\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SOFTHSM2_CONF"), conf);
    const auto run = [&env](const QString &program, const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        p.waitForFinished(60000);
        // Empty text means success. The added space keeps a failure that printed nothing from
        // looking like one.
        return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAll()) + QLatin1Char(' ');
    };
    QString failed = run(QStringLiteral("softhsm2-util"),
        { QStringLiteral("--init-token"), QStringLiteral("--free"), QStringLiteral("--label"),
            QStringLiteral("propostas"), QStringLiteral("--pin"), QLatin1String(pin),
            QStringLiteral("--so-pin"), QStringLiteral("12345678") });
    const QString key = hsm.filePath(QStringLiteral("key.der"));
    const QString cert = hsm.filePath(QStringLiteral("cert.der"));
    const QString caFile = hsm.filePath(QStringLiteral("ca.der"));
    testpki::writeFile(key, signer.keyDer());
    testpki::writeFile(cert, signer.der());
    testpki::writeFile(caFile, ca.der());
    // The key and its certificate share id 01, by which PKCS #11 programs pair them; the CA's
    // certificate gets 02 to stay out of that pair. The loop stops at the first failure, so its
    // message is the one reported.
    for (const auto &[file, type, id] : { std::tuple { key, "privkey", "01" },
             std::tuple { cert, "cert", "01" }, std::tuple { caFile, "cert", "02" } }) {
        if (!failed.isEmpty())
            break;
        failed = run(QStringLiteral("pkcs11-tool"),
            { QStringLiteral("--module"), QLatin1String(Module), QStringLiteral("--login"),
                QStringLiteral("--pin"), QLatin1String(pin), QStringLiteral("--write-object"), file,
                QStringLiteral("--type"), QLatin1String(type), QStringLiteral("--id"),
                QLatin1String(id), QStringLiteral("--label"), QStringLiteral("assinante") });
    }
    // The key file is unencrypted and needed only for the import, so it goes on failure too.
    QFile::remove(key);
    if (!failed.isEmpty()) {
        if (error)
            *error = failed;
        return {};
    }
    return env;
}

} // namespace softhsm
