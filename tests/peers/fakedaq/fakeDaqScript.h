/* Scripted behaviour shared by the fake DAQ libraries.
 *
 * The script is a text file named by the environment variable FAKEDAQ_SCRIPT,
 * read again at every call so that a test can change it while a device is in
 * use (write a new file and rename it over the old one). One "key=value" per
 * line; "#" starts a comment line; a missing file or key gives the default.
 */
#ifndef FAKEDAQSCRIPT_H
#define FAKEDAQSCRIPT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the value of the key into apValue (at most anSize - 1 characters).
 * Returns 1 when the key is present, else 0 and apValue holds the default. */
int fakeDaqText(const char* apKey, const char* apDefault, char* apValue, unsigned anSize);
long fakeDaqInt(const char* apKey, long anDefault);
double fakeDaqDouble(const char* apKey, double anDefault);
/* Holds while the file named by "holdFile" exists (after creating the file named by
 * "enteredFile"), then sleeps the script's "delayMs" (default 0). */
void fakeDaqDelay(void);

#ifdef __cplusplus
}
#endif

#endif
