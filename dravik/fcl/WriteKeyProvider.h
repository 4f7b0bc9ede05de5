#pragma once
// Source of the write-key bytes that the interpreter writes for the attribute
// INTERNAL. The keys come from an outside library with one function GetInfo
// (buffer of 64 characters out, selector in, length in/out). When no such
// library is configured there is no key: the write goes out with empty data
// and a warning is logged.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class TWriteKeyProvider
{
public:
    virtual ~TWriteKeyProvider() = default;
    // The key bytes for the selector; empty when there is none.
    virtual QByteArray GetInfo(int32_t Selector) = 0;
};

// Loads the configured key library by its full path (setting
// "Dravik/WriteKeyLibrary" of the machine-wide settings when no path is given).
class TRelvoWriteKeyProvider : public TWriteKeyProvider
{
public:
    // The value the library expects in the length argument on the call.
    static constexpr int32_t kRequestLength = 64;

    explicit TRelvoWriteKeyProvider(const QString &LibraryPath = QString());
    ~TRelvoWriteKeyProvider() override;
    TRelvoWriteKeyProvider(const TRelvoWriteKeyProvider &) = delete;
    TRelvoWriteKeyProvider &operator=(const TRelvoWriteKeyProvider &) = delete;

    QByteArray GetInfo(int32_t Selector) override;
    bool Loaded() const { return FGetInfo != nullptr; }

    static QString ConfiguredPath();

private:
    using TGetInfo = void (*)(char *buffer, int32_t selector, int32_t *length);
    void *FHandle = nullptr;
    TGetInfo FGetInfo = nullptr;
};
