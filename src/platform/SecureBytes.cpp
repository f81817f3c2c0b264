/*
 * Holds byte buffers that are overwritten with OPENSSL_cleanse before their memory is released: on
 * destruction, on move assignment, and for the tail that Resize cuts off. The capacity is fixed at
 * construction, and Resize may only change the size within it. Utf8SecureBytes sizes a buffer for
 * the largest possible encoding and then shrinks it to the bytes actually written. CleanseString
 * and TCleanseOnExit wipe memory that no buffer owns.
 */
#include "platform/SecureBytes.h"

#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <QStringEncoder>
#include <openssl/crypto.h>
#include <utility>

// A zero capacity allocates nothing, so FData stays null and Wipe skips it.
TSecureBytes::TSecureBytes(std::size_t capacity)
    : FData(capacity ? std::make_unique<std::uint8_t[]>(capacity) : nullptr), FSize(capacity),
      FCapacity(capacity) {}

TSecureBytes::~TSecureBytes() {
    Wipe();
}

TSecureBytes::TSecureBytes(TSecureBytes&& other) noexcept
    : FData(std::move(other.FData)), FSize(std::exchange(other.FSize, 0)),
      FCapacity(std::exchange(other.FCapacity, 0)) {}

TSecureBytes& TSecureBytes::operator=(TSecureBytes&& other) noexcept {
    if (this != &other) {
        // The old block is wiped before the move replaces the pointer and frees it.
        Wipe();
        FData = std::move(other.FData);
        FSize = std::exchange(other.FSize, 0);
        FCapacity = std::exchange(other.FCapacity, 0);
    }
    return *this;
}

void TSecureBytes::Resize(std::size_t size) {
    if (size > FCapacity) {
        throw Exception(
            QCoreApplication::translate("TSecureBytes", "Secure buffer overflow (%1 > %2)")
                .arg(size)
                .arg(FCapacity));
    }
    if (size < FSize) {
        OPENSSL_cleanse(FData.get() + size, FSize - size);
    }
    FSize = size;
}

void TSecureBytes::Wipe() noexcept {
    if (FData) {
        OPENSSL_cleanse(FData.get(), FCapacity);
    }
}

TSecureBytes Utf8SecureBytes(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    // requiredSpace gives an upper bound on the encoded length; the Resize below trims the buffer
    // to the bytes that appendToBuffer wrote.
    TSecureBytes bytes(static_cast<std::size_t>(toUtf8.requiredSpace(text.size())));
    char* const begin = reinterpret_cast<char*>(bytes.Data());
    const char* const end = toUtf8.appendToBuffer(begin, text);
    bytes.Resize(static_cast<std::size_t>(end - begin));
    return bytes;
}

void CleanseString(QString& text) noexcept {
    // Only a detached string is wiped, because data() on a shared string would first detach it and
    // then wipe the fresh copy instead.
    if (text.isDetached()) {
        OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    }
}

TCleanseOnExit::~TCleanseOnExit() {
    OPENSSL_cleanse(FData, FSize);
}
