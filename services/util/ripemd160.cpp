// RIPEMD-160 (Dobbertin, Bosselaers and Preneel). The compression is written out step by step:
// two parallel lines of five rounds of sixteen steps, each with its own word order and shifts.
#include "services/util/ripemd160.h"

#include <string.h>

// Computes a 20-byte digest of a message fed in pieces of any length. The order is ripemd160_init,
// any number of ripemd160_update calls, then ripemd160_final, which leaves the result in
// context->digest. Update gathers bytes in a 64-byte block and compresses it whenever it fills,
// folding it into the five chain words; final pads what is left and writes the chain out as bytes.
// The block, its fill count, the chain and the byte count all live in the context, so separate
// contexts do not disturb each other.
#define ROL(x, n) (((x) << (n)) | ((x) >> (32 - (n))))

#define F(x, y, z) ((x) ^ (y) ^ (z))
#define G(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define H(x, y, z) (((x) | ~(y)) ^ (z))
#define I(x, y, z) (((x) & (z)) | ((y) & ~(z)))
#define J(x, y, z) ((x) ^ ((y) | ~(z)))

// One step changes a and rotates c in place. Rather than shift five variables along, the next call
// names them one place round: after (aa, bb, cc, dd, ee) comes (ee, aa, bb, cc, dd). The arguments
// are evaluated more than once, so a and c must be plain variables, and the shift must be 1 to 31,
// as ROL would otherwise shift by 32.
#define STEP(fn, k, a, b, c, d, e, x, s)        \
    do {                                        \
        (a) += fn((b), (c), (d)) + (x) + (k);   \
        (a) = ROL((a), (s)) + (e);              \
        (c) = ROL((c), 10);                     \
    } while (0)

// Rounds of the first line, in the order they run, each with its own added constant.
#define FF(a, b, c, d, e, x, s) STEP(F, 0x00000000u, a, b, c, d, e, x, s)
#define GG(a, b, c, d, e, x, s) STEP(G, 0x5a827999u, a, b, c, d, e, x, s)
#define HH(a, b, c, d, e, x, s) STEP(H, 0x6ed9eba1u, a, b, c, d, e, x, s)
#define II(a, b, c, d, e, x, s) STEP(I, 0x8f1bbcdcu, a, b, c, d, e, x, s)
#define JJ(a, b, c, d, e, x, s) STEP(J, 0xa953fd4eu, a, b, c, d, e, x, s)

// Rounds of the second line. They run in the reverse order, JJJ first and FFF last, so the two
// lines apply different functions at the same step.
#define FFF(a, b, c, d, e, x, s) STEP(F, 0x00000000u, a, b, c, d, e, x, s)
#define GGG(a, b, c, d, e, x, s) STEP(G, 0x7a6d76e9u, a, b, c, d, e, x, s)
#define HHH(a, b, c, d, e, x, s) STEP(H, 0x6d703ef3u, a, b, c, d, e, x, s)
#define III(a, b, c, d, e, x, s) STEP(I, 0x5c4dd124u, a, b, c, d, e, x, s)
#define JJJ(a, b, c, d, e, x, s) STEP(J, 0x50a28be6u, a, b, c, d, e, x, s)

Ripemd160Context *ripemd160_init(Ripemd160Context *context)
{
    // Clears the byte count and block_used too, so a used context can be started afresh.
    memset(context, 0, sizeof *context);
    context->chain[0] = 0x67452301u;
    context->chain[1] = 0xefcdab89u;
    context->chain[2] = 0x98badcfeu;
    context->chain[3] = 0x10325476u;
    context->chain[4] = 0xc3d2e1f0u;
    return context;
}

// Folds sixteen words into the chain and touches nothing else in the context; the byte count and
// the block are the callers' business.
void ripemd160_compress(Ripemd160Context *context, const uint32_t x[16])
{
    uint32_t *chain = context->chain;
    uint32_t aa = chain[0], bb = chain[1], cc = chain[2], dd = chain[3], ee = chain[4];
    // Both lines start from the same chain values and do not meet until the end.
    uint32_t aaa = aa, bbb = bb, ccc = cc, ddd = dd, eee = ee;

    // Round one takes the words in order; the later rounds use each word once as well, in another
    // order.
    FF(aa, bb, cc, dd, ee, x[ 0], 11);
    FF(ee, aa, bb, cc, dd, x[ 1], 14);
    FF(dd, ee, aa, bb, cc, x[ 2], 15);
    FF(cc, dd, ee, aa, bb, x[ 3], 12);
    FF(bb, cc, dd, ee, aa, x[ 4],  5);
    FF(aa, bb, cc, dd, ee, x[ 5],  8);
    FF(ee, aa, bb, cc, dd, x[ 6],  7);
    FF(dd, ee, aa, bb, cc, x[ 7],  9);
    FF(cc, dd, ee, aa, bb, x[ 8], 11);
    FF(bb, cc, dd, ee, aa, x[ 9], 13);
    FF(aa, bb, cc, dd, ee, x[10], 14);
    FF(ee, aa, bb, cc, dd, x[11], 15);
    FF(dd, ee, aa, bb, cc, x[12],  6);
    FF(cc, dd, ee, aa, bb, x[13],  7);
    FF(bb, cc, dd, ee, aa, x[14],  9);
    FF(aa, bb, cc, dd, ee, x[15],  8);

    // Sixteen steps move the names round by sixteen places, which is one more than three full
    // turns of five, so this round opens with ee in front, and the next ones with dd, cc and bb.
    GG(ee, aa, bb, cc, dd, x[ 7],  7);
    GG(dd, ee, aa, bb, cc, x[ 4],  6);
    GG(cc, dd, ee, aa, bb, x[13],  8);
    GG(bb, cc, dd, ee, aa, x[ 1], 13);
    GG(aa, bb, cc, dd, ee, x[10], 11);
    GG(ee, aa, bb, cc, dd, x[ 6],  9);
    GG(dd, ee, aa, bb, cc, x[15],  7);
    GG(cc, dd, ee, aa, bb, x[ 3], 15);
    GG(bb, cc, dd, ee, aa, x[12],  7);
    GG(aa, bb, cc, dd, ee, x[ 0], 12);
    GG(ee, aa, bb, cc, dd, x[ 9], 15);
    GG(dd, ee, aa, bb, cc, x[ 5],  9);
    GG(cc, dd, ee, aa, bb, x[ 2], 11);
    GG(bb, cc, dd, ee, aa, x[14],  7);
    GG(aa, bb, cc, dd, ee, x[11], 13);
    GG(ee, aa, bb, cc, dd, x[ 8], 12);

    HH(dd, ee, aa, bb, cc, x[ 3], 11);
    HH(cc, dd, ee, aa, bb, x[10], 13);
    HH(bb, cc, dd, ee, aa, x[14],  6);
    HH(aa, bb, cc, dd, ee, x[ 4],  7);
    HH(ee, aa, bb, cc, dd, x[ 9], 14);
    HH(dd, ee, aa, bb, cc, x[15],  9);
    HH(cc, dd, ee, aa, bb, x[ 8], 13);
    HH(bb, cc, dd, ee, aa, x[ 1], 15);
    HH(aa, bb, cc, dd, ee, x[ 2], 14);
    HH(ee, aa, bb, cc, dd, x[ 7],  8);
    HH(dd, ee, aa, bb, cc, x[ 0], 13);
    HH(cc, dd, ee, aa, bb, x[ 6],  6);
    HH(bb, cc, dd, ee, aa, x[13],  5);
    HH(aa, bb, cc, dd, ee, x[11], 12);
    HH(ee, aa, bb, cc, dd, x[ 5],  7);
    HH(dd, ee, aa, bb, cc, x[12],  5);

    II(cc, dd, ee, aa, bb, x[ 1], 11);
    II(bb, cc, dd, ee, aa, x[ 9], 12);
    II(aa, bb, cc, dd, ee, x[11], 14);
    II(ee, aa, bb, cc, dd, x[10], 15);
    II(dd, ee, aa, bb, cc, x[ 0], 14);
    II(cc, dd, ee, aa, bb, x[ 8], 15);
    II(bb, cc, dd, ee, aa, x[12],  9);
    II(aa, bb, cc, dd, ee, x[ 4],  8);
    II(ee, aa, bb, cc, dd, x[13],  9);
    II(dd, ee, aa, bb, cc, x[ 3], 14);
    II(cc, dd, ee, aa, bb, x[ 7],  5);
    II(bb, cc, dd, ee, aa, x[15],  6);
    II(aa, bb, cc, dd, ee, x[14],  8);
    II(ee, aa, bb, cc, dd, x[ 5],  6);
    II(dd, ee, aa, bb, cc, x[ 6],  5);
    II(cc, dd, ee, aa, bb, x[ 2], 12);

    JJ(bb, cc, dd, ee, aa, x[ 4],  9);
    JJ(aa, bb, cc, dd, ee, x[ 0], 15);
    JJ(ee, aa, bb, cc, dd, x[ 5],  5);
    JJ(dd, ee, aa, bb, cc, x[ 9], 11);
    JJ(cc, dd, ee, aa, bb, x[ 7],  6);
    JJ(bb, cc, dd, ee, aa, x[12],  8);
    JJ(aa, bb, cc, dd, ee, x[ 2], 13);
    JJ(ee, aa, bb, cc, dd, x[10], 12);
    JJ(dd, ee, aa, bb, cc, x[14],  5);
    JJ(cc, dd, ee, aa, bb, x[ 1], 12);
    JJ(bb, cc, dd, ee, aa, x[ 3], 13);
    JJ(aa, bb, cc, dd, ee, x[ 8], 14);
    JJ(ee, aa, bb, cc, dd, x[11], 11);
    JJ(dd, ee, aa, bb, cc, x[ 6],  8);
    JJ(cc, dd, ee, aa, bb, x[15],  5);
    JJ(bb, cc, dd, ee, aa, x[13],  6);


    // The second line begins, on its own five variables.
    JJJ(aaa, bbb, ccc, ddd, eee, x[ 5],  8);
    JJJ(eee, aaa, bbb, ccc, ddd, x[14],  9);
    JJJ(ddd, eee, aaa, bbb, ccc, x[ 7],  9);
    JJJ(ccc, ddd, eee, aaa, bbb, x[ 0], 11);
    JJJ(bbb, ccc, ddd, eee, aaa, x[ 9], 13);
    JJJ(aaa, bbb, ccc, ddd, eee, x[ 2], 15);
    JJJ(eee, aaa, bbb, ccc, ddd, x[11], 15);
    JJJ(ddd, eee, aaa, bbb, ccc, x[ 4],  5);
    JJJ(ccc, ddd, eee, aaa, bbb, x[13],  7);
    JJJ(bbb, ccc, ddd, eee, aaa, x[ 6],  7);
    JJJ(aaa, bbb, ccc, ddd, eee, x[15],  8);
    JJJ(eee, aaa, bbb, ccc, ddd, x[ 8], 11);
    JJJ(ddd, eee, aaa, bbb, ccc, x[ 1], 14);
    JJJ(ccc, ddd, eee, aaa, bbb, x[10], 14);
    JJJ(bbb, ccc, ddd, eee, aaa, x[ 3], 12);
    JJJ(aaa, bbb, ccc, ddd, eee, x[12],  6);

    III(eee, aaa, bbb, ccc, ddd, x[ 6],  9);
    III(ddd, eee, aaa, bbb, ccc, x[11], 13);
    III(ccc, ddd, eee, aaa, bbb, x[ 3], 15);
    III(bbb, ccc, ddd, eee, aaa, x[ 7],  7);
    III(aaa, bbb, ccc, ddd, eee, x[ 0], 12);
    III(eee, aaa, bbb, ccc, ddd, x[13],  8);
    III(ddd, eee, aaa, bbb, ccc, x[ 5],  9);
    III(ccc, ddd, eee, aaa, bbb, x[10], 11);
    III(bbb, ccc, ddd, eee, aaa, x[14],  7);
    III(aaa, bbb, ccc, ddd, eee, x[15],  7);
    III(eee, aaa, bbb, ccc, ddd, x[ 8], 12);
    III(ddd, eee, aaa, bbb, ccc, x[12],  7);
    III(ccc, ddd, eee, aaa, bbb, x[ 4],  6);
    III(bbb, ccc, ddd, eee, aaa, x[ 9], 15);
    III(aaa, bbb, ccc, ddd, eee, x[ 1], 13);
    III(eee, aaa, bbb, ccc, ddd, x[ 2], 11);

    HHH(ddd, eee, aaa, bbb, ccc, x[15],  9);
    HHH(ccc, ddd, eee, aaa, bbb, x[ 5],  7);
    HHH(bbb, ccc, ddd, eee, aaa, x[ 1], 15);
    HHH(aaa, bbb, ccc, ddd, eee, x[ 3], 11);
    HHH(eee, aaa, bbb, ccc, ddd, x[ 7],  8);
    HHH(ddd, eee, aaa, bbb, ccc, x[14],  6);
    HHH(ccc, ddd, eee, aaa, bbb, x[ 6],  6);
    HHH(bbb, ccc, ddd, eee, aaa, x[ 9], 14);
    HHH(aaa, bbb, ccc, ddd, eee, x[11], 12);
    HHH(eee, aaa, bbb, ccc, ddd, x[ 8], 13);
    HHH(ddd, eee, aaa, bbb, ccc, x[12],  5);
    HHH(ccc, ddd, eee, aaa, bbb, x[ 2], 14);
    HHH(bbb, ccc, ddd, eee, aaa, x[10], 13);
    HHH(aaa, bbb, ccc, ddd, eee, x[ 0], 13);
    HHH(eee, aaa, bbb, ccc, ddd, x[ 4],  7);
    HHH(ddd, eee, aaa, bbb, ccc, x[13],  5);

    GGG(ccc, ddd, eee, aaa, bbb, x[ 8], 15);
    GGG(bbb, ccc, ddd, eee, aaa, x[ 6],  5);
    GGG(aaa, bbb, ccc, ddd, eee, x[ 4],  8);
    GGG(eee, aaa, bbb, ccc, ddd, x[ 1], 11);
    GGG(ddd, eee, aaa, bbb, ccc, x[ 3], 14);
    GGG(ccc, ddd, eee, aaa, bbb, x[11], 14);
    GGG(bbb, ccc, ddd, eee, aaa, x[15],  6);
    GGG(aaa, bbb, ccc, ddd, eee, x[ 0], 14);
    GGG(eee, aaa, bbb, ccc, ddd, x[ 5],  6);
    GGG(ddd, eee, aaa, bbb, ccc, x[12],  9);
    GGG(ccc, ddd, eee, aaa, bbb, x[ 2], 12);
    GGG(bbb, ccc, ddd, eee, aaa, x[13],  9);
    GGG(aaa, bbb, ccc, ddd, eee, x[ 9], 12);
    GGG(eee, aaa, bbb, ccc, ddd, x[ 7],  5);
    GGG(ddd, eee, aaa, bbb, ccc, x[10], 15);
    GGG(ccc, ddd, eee, aaa, bbb, x[14],  8);

    FFF(bbb, ccc, ddd, eee, aaa, x[12],  8);
    FFF(aaa, bbb, ccc, ddd, eee, x[15],  5);
    FFF(eee, aaa, bbb, ccc, ddd, x[10], 12);
    FFF(ddd, eee, aaa, bbb, ccc, x[ 4],  9);
    FFF(ccc, ddd, eee, aaa, bbb, x[ 1], 12);
    FFF(bbb, ccc, ddd, eee, aaa, x[ 5],  5);
    FFF(aaa, bbb, ccc, ddd, eee, x[ 8], 14);
    FFF(eee, aaa, bbb, ccc, ddd, x[ 7],  6);
    FFF(ddd, eee, aaa, bbb, ccc, x[ 6],  8);
    FFF(ccc, ddd, eee, aaa, bbb, x[ 2], 13);
    FFF(bbb, ccc, ddd, eee, aaa, x[13],  6);
    FFF(aaa, bbb, ccc, ddd, eee, x[14],  5);
    FFF(eee, aaa, bbb, ccc, ddd, x[ 0], 15);
    FFF(ddd, eee, aaa, bbb, ccc, x[ 3], 13);
    FFF(ccc, ddd, eee, aaa, bbb, x[ 9], 11);
    FFF(bbb, ccc, ddd, eee, aaa, x[11], 11);
    // Adds the two lines to the old chain, each word moved one place. The new chain[0] needs the
    // old chain[1], and the new chain[4] needs the old chain[0], so the first sum waits in ddd and
    // is stored last.
    ddd += cc + chain[1];
    chain[1] = chain[2] + dd + eee;
    chain[2] = chain[3] + ee + aaa;
    chain[3] = chain[4] + aa + bbb;
    chain[4] = chain[0] + bb + ccc;
    chain[0] = ddd;
}

static void compress_block(Ripemd160Context *context)
{
    uint32_t words[16];
    for (int i = 0; i < 16; i++) {
        const uint8_t *b = context->block + 4 * i;
        // Assembles each word low byte first, whatever the byte order of the machine. The casts
        // come before the shifts because a byte promoted to int could overflow when shifted by 24.
        words[i] = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    }
    ripemd160_compress(context, words);
    // The old bytes stay in the block; the next ones overwrite them.
    context->block_used = 0;
}

void ripemd160_update(Ripemd160Context *context, const void *bytes, size_t length)
{
    const uint8_t *p = (const uint8_t *)bytes;
    uint32_t low = context->count_low;
    context->count_low = low + (uint32_t)length;
    // The count is 64 bits in two halves. A low half smaller than before has wrapped, so it
    // carries one: 0xfffffff0 + 0x20 gives 0x10.
    context->count_high += (uint32_t)((uint64_t)length >> 32) + (context->count_low < low ? 1 : 0);
    while (length > 0) {
        // At least 1, since a block is compressed as soon as it is full. With 60 bytes waiting and
        // 10 arriving, this takes 4, compresses, then keeps 6.
        size_t take = 64 - (size_t)context->block_used;
        if (take > length)
            take = length;
        memcpy(context->block + context->block_used, p, take);
        context->block_used += (int32_t)take;
        p += take;
        length -= take;
        // Compressing here also empties the block, which the next pass and ripemd160_final both
        // count on.
        if (context->block_used == 64)
            compress_block(context);
    }
}

// Ends the message. The padding goes through the chain, so the context needs ripemd160_init before
// it can take another.
void ripemd160_final(Ripemd160Context *context)
{
    uint32_t bits_low = context->count_low << 3;
    // Bytes times 8, with the three bits that leave the low half moved into the high one:
    // 0x20000000 bytes give low 0 and high 1.
    uint32_t bits_high = context->count_high << 3 | context->count_low >> 29;

    // There is room for this marker because update never leaves a full block.
    context->block[context->block_used++] = 0x80;
    // The last 8 bytes must hold the length. With 55 bytes waiting the marker makes 56 and it
    // fits; with 56 it makes 57, so this block is zero-filled and compressed, and the length goes
    // into another.
    if (context->block_used > 56) {
        memset(context->block + context->block_used, 0, (size_t)(64 - context->block_used));
        compress_block(context);
    }
    // Fills up to byte 56; after the extra block above, block_used is 0 and all 56 are cleared.
    memset(context->block + context->block_used, 0, (size_t)(56 - context->block_used));
    for (int i = 0; i < 4; i++) {
        // The low half goes first, each half low byte first.
        context->block[56 + i] = (uint8_t)(bits_low >> (8 * i));
        context->block[60 + i] = (uint8_t)(bits_high >> (8 * i));
    }
    compress_block(context);

    // Each chain word becomes four digest bytes, low byte first, so the digest does not depend on
    // the machine.
    for (int w = 0; w < 5; w++)
        for (int i = 0; i < 4; i++)
            context->digest[4 * w + i] = (uint8_t)(context->chain[w] >> (8 * i));
}

// One hex digit as "%2x" reads it, or -1.
static int hex_digit(char c)
{
    // Upper and lower case are both accepted; the terminator is no digit and gives -1.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Returns 1 when the first 40 characters spell the digest, two digits a byte with the high one
// first.
int ripemd160_equals_hex(const char *hex, const uint8_t digest[20])
{
    // Both digits of a pair are required, so a short text never reads past its end.
    for (int i = 0; i < 20; i++) {
        int hi = hex_digit(hex[2 * i]);
        if (hi < 0)
            return 0;
        int lo = hex_digit(hex[2 * i + 1]);
        // "a7" gives 10 * 16 + 7 = 167, which must equal the byte.
        if (lo < 0 || hi * 16 + lo != digest[i])
            return 0;
    }
    // Characters after the fortieth are not looked at.
    return 1;
}
