/* Looks up values by key in a text script and falls back on the caller's default. The number
   readers go through fakeDaqText, which scans the whole file and keeps nothing between calls, and
   fakeDaqDelay uses the same lookups to hold or slow its caller. The macro must stand before the
   first system header, since it makes them declare nanosleep in strict C modes. */
#define _POSIX_C_SOURCE 200809L
#include "fakeDaqScript.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void copyText(const char* apText, char* apValue, unsigned anSize)
{
    if (anSize == 0)
        return;
    /* strncpy adds no terminator when the text fills the space, hence the explicit one below. */
    strncpy(apValue, apText, anSize - 1);
    apValue[anSize - 1] = '\0';
}

static void trimEnd(char* apText)
{
    size_t n = strlen(apText);
    while (n > 0 && (apText[n - 1] == '\n' || apText[n - 1] == '\r' || apText[n - 1] == ' '))
        apText[--n] = '\0';
}

int fakeDaqText(const char* apKey, const char* apDefault, char* apValue, unsigned anSize)
{
    /* The default goes in first, so each early return leaves valid text behind. */
    copyText(apDefault, apValue, anSize);
    const char* path = getenv("FAKEDAQ_SCRIPT");
    if (path == NULL || *path == '\0')
        return 0;
    FILE* file = fopen(path, "r");
    if (file == NULL)
        return 0;
    char line[512];
    size_t keyLen = strlen(apKey);
    int found = 0;
    while (fgets(line, sizeof line, file) != NULL) {
        if (line[0] == '#')
            continue;
        /* The "=" must follow the key directly, so "ch1" does not match "ch10=5". The scan goes on
           after a match, so the last of several equal keys wins. */
        if (strncmp(line, apKey, keyLen) == 0 && line[keyLen] == '=') {
            trimEnd(line);
            copyText(line + keyLen + 1, apValue, anSize);
            found = 1;
        }
    }
    fclose(file);
    return found;
}

long fakeDaqInt(const char* apKey, long anDefault)
{
    char text[64];
    if (!fakeDaqText(apKey, "", text, sizeof text))
        return anDefault;
    /* Base 0 accepts "0x10" as 16 and reads "010" as octal 8; a present key without a number gives
       0, not the default. */
    return strtol(text, NULL, 0);
}

double fakeDaqDouble(const char* apKey, double anDefault)
{
    char text[64];
    if (!fakeDaqText(apKey, "", text, sizeof text))
        return anDefault;
    return strtod(text, NULL);
}

void fakeDaqDelay(void)
{
    /* A test's barrier: the call creates "enteredFile" and is held while "holdFile" exists. */
    char hold[512];
    if (fakeDaqText("holdFile", "", hold, sizeof hold) && hold[0] != '\0') {
        char entered[512];
        if (fakeDaqText("enteredFile", "", entered, sizeof entered) && entered[0] != '\0') {
            FILE* file = fopen(entered, "w");
            if (file != NULL)
                fclose(file);
        }
        struct timespec tick = { 0, 5000000L };
        while (access(hold, F_OK) == 0)
            nanosleep(&tick, NULL);
    }
    long ms = fakeDaqInt("delayMs", 0);
    if (ms <= 0)
        return;
    struct timespec pause = { ms / 1000, (ms % 1000) * 1000000L };
    /* When a signal interrupts the sleep, nanosleep stores the time left in pause, so the loop
       sleeps only the remainder. */
    while (nanosleep(&pause, &pause) != 0) {
    }
}
