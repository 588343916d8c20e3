// RIPEMD-160, computed incrementally over bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Ripemd160Context {
    uint32_t chain[5];
    uint8_t digest[20]; // valid after ripemd160_final
    uint32_t count_low; // bytes fed, low and high halves
    uint32_t count_high;
    uint8_t block[64];
    int32_t block_used; // 0..63
};

Ripemd160Context *ripemd160_init(Ripemd160Context *context);
void ripemd160_update(Ripemd160Context *context, const void *bytes, size_t length);
void ripemd160_final(Ripemd160Context *context);
void ripemd160_compress(Ripemd160Context *context, const uint32_t words[16]);

// 1 when hex (40 digits, either case) spells digest.
int ripemd160_equals_hex(const char *hex, const uint8_t digest[20]);
