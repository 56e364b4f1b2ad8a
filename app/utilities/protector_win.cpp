// The protector on Windows: the user's data protection (DPAPI). No key file is needed; the
// sealed bytes open only for the same Windows user (on the same machine, or a roaming
// profile of that user).
#include "utilities/protector.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <dpapi.h>

#include <limits>

namespace zarv {

namespace {

/// Sealed form: this byte, then the DPAPI blob.
constexpr unsigned char kFormatDpapi = 0x02;

/// Extra input to both calls, so that other programs of the same user that call DPAPI
/// without it cannot open our values by accident. It is not a secret.
constexpr char kEntropy[] = "zarvpos record store v1";

QString lastErrorText(const char* what)
{
    const DWORD code = ::GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                              | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = length > 0 ? QString::fromWCharArray(buffer, int(length)).trimmed() : QString();
    if (buffer)
        ::LocalFree(buffer);
    return QStringLiteral("%1 (error %2): %3").arg(QLatin1String(what)).arg(qulonglong(code)).arg(text);
}

DATA_BLOB entropyBlob()
{
    DATA_BLOB blob;
    blob.cbData = DWORD(sizeof kEntropy - 1);
    blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy));
    return blob;
}

/// Frees the output of a DPAPI call, wiping it first when it held clear bytes.
class OutputBlob {
public:
    enum class Content { sealed, clear };
    explicit OutputBlob(Content content) : m_content(content) { m_blob = DATA_BLOB{0, nullptr}; }
    ~OutputBlob()
    {
        if (!m_blob.pbData)
            return;
        if (m_content == Content::clear)
            ::SecureZeroMemory(m_blob.pbData, m_blob.cbData);
        ::LocalFree(m_blob.pbData);
    }
    OutputBlob(const OutputBlob&) = delete;
    OutputBlob& operator=(const OutputBlob&) = delete;
    DATA_BLOB* get() { return &m_blob; }
    const DATA_BLOB& blob() const { return m_blob; }

private:
    Content m_content;
    DATA_BLOB m_blob;
};

class DpapiProtector final : public Protector {
public:
    Result<QByteArray, QString> protect(QByteArrayView plain) override
    {
        if (plain.size() > qsizetype(std::numeric_limits<DWORD>::max()))
            return failure(QStringLiteral("value too large to protect"));
        DATA_BLOB in;
        in.cbData = DWORD(plain.size());
        in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()));
        DATA_BLOB entropy = entropyBlob();
        OutputBlob out(OutputBlob::Content::sealed);
        if (!::CryptProtectData(&in, L"zarvpos", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, out.get()))
            return failure(lastErrorText("CryptProtectData failed"));
        QByteArray sealed;
        sealed.reserve(1 + qsizetype(out.blob().cbData));
        sealed.append(char(kFormatDpapi));
        sealed.append(reinterpret_cast<const char*>(out.blob().pbData), qsizetype(out.blob().cbData));
        return sealed;
    }

    Result<QByteArray, QString> unprotect(QByteArrayView sealed) override
    {
        if (sealed.size() < 2)
            return failure(QStringLiteral("sealed value too short (%1 bytes)").arg(sealed.size()));
        if (static_cast<unsigned char>(sealed[0]) != kFormatDpapi)
            return failure(QStringLiteral("sealed value of unknown format %1").arg(int(static_cast<unsigned char>(sealed[0]))));
        if (sealed.size() - 1 > qsizetype(std::numeric_limits<DWORD>::max()))
            return failure(QStringLiteral("sealed value too large"));
        DATA_BLOB in;
        in.cbData = DWORD(sealed.size() - 1);
        in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data() + 1));
        DATA_BLOB entropy = entropyBlob();
        OutputBlob out(OutputBlob::Content::clear);
        if (!::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, out.get()))
            return failure(lastErrorText("CryptUnprotectData failed"));
        return QByteArray(reinterpret_cast<const char*>(out.blob().pbData), qsizetype(out.blob().cbData));
    }
};

} // namespace

std::unique_ptr<Protector> createPlatformProtector(const QString& /*keyDir*/)
{
    return std::make_unique<DpapiProtector>();
}

} // namespace zarv
