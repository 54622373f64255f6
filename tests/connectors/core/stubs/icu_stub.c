/* A stand-in for ICU's i18n library with the two calendar functions, named with the suffix
 * ICU_SUFFIX (empty for the plain names). Steered by the environment:
 *   LUMIVANE_STUB_ICU_ZONE   default zone reported (default "Europe/Berlin")
 *   LUMIVANE_STUB_ICU_ERROR  error code reported by both functions (default 0)
 * Only "Europe/Berlin" maps to a Windows id. With ICU_ALSO_99 the library also exports "_99"
 * names that report "Wrong/Suffix", so a caller that tried suffixes first would be seen. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define CAT2(a, b) a##b
#define CAT(a, b) CAT2(a, b)

typedef uint16_t UChar;

static int32_t Put(const char* text, UChar* out, int32_t capacity)
{
    int32_t n = (int32_t)strlen(text);
    for (int32_t i = 0; i < n && i < capacity; ++i)
        out[i] = (UChar)(unsigned char)text[i];
    return n;
}

static void SetError(int* ec)
{
    const char* e = getenv("LUMIVANE_STUB_ICU_ERROR");
    if (e && *e)
        *ec = atoi(e);
}

int32_t CAT(ucal_getDefaultTimeZone, ICU_SUFFIX)(UChar* result, int32_t capacity, int* ec)
{
    const char* zone = getenv("LUMIVANE_STUB_ICU_ZONE");
    SetError(ec);
    return Put(zone ? zone : "Europe/Berlin", result, capacity);
}

int32_t CAT(ucal_getWindowsTimeZoneID, ICU_SUFFIX)(const UChar* id, int32_t len, UChar* result,
                                                   int32_t capacity, int* ec)
{
    static const char berlin[] = "Europe/Berlin";
    SetError(ec);
    if (len != (int32_t)strlen(berlin))
        return 0;
    for (int32_t i = 0; i < len; ++i)
        if (id[i] != (UChar)berlin[i])
            return 0;
    return Put("W. Europe Standard Time", result, capacity);
}

#ifdef ICU_ALSO_99
int32_t ucal_getDefaultTimeZone_99(UChar* result, int32_t capacity, int* ec)
{
    (void)ec;
    return Put("Wrong/Suffix", result, capacity);
}
int32_t ucal_getWindowsTimeZoneID_99(const UChar* id, int32_t len, UChar* result, int32_t capacity, int* ec)
{
    (void)id; (void)len; (void)ec;
    return Put("Wrong Suffix", result, capacity);
}
#endif
