#ifndef TCRUNTIMELIBRARY_H
#define TCRUNTIMELIBRARY_H

#include <QString>

// A vendor's C library opened at run time (dlopen). The file is the one an
// environment variable names, else the default name and, failing that, its
// versioned name. Symbols are resolved one by one; the first one missing is
// remembered, and done() then closes the library again and says what failed.
class tcRuntimeLibrary
{
public:
    // arTitle names the library in messages ("NI-DAQmx library").
    tcRuntimeLibrary(const char* apVariable, const char* apDefault, const char* apVersioned, const QString& arTitle);
    ~tcRuntimeLibrary();
    tcRuntimeLibrary(const tcRuntimeLibrary&) = delete;
    tcRuntimeLibrary& operator=(const tcRuntimeLibrary&) = delete;

    // The file the environment variable names, or apDefault.
    static QString fileName(const char* apVariable, const char* apDefault);

    bool isOpen() const { return mpHandle != nullptr && mbComplete; }
    QString error() const { return mcError; }

    // Opens the file; false (with error()) when there is none to open.
    bool open();
    template <class tFunction>
    void resolve(tFunction& arFunction, const char* apSymbol)
    {
        arFunction = reinterpret_cast<tFunction>(symbol(apSymbol));
    }
    // True when every symbol was found; else closes the library and sets error().
    bool done();

private:
    void* symbol(const char* apSymbol);

    const char* mpVariable;
    const char* mpDefault;
    const char* mpVersioned;
    QString mcTitle;
    QString mcName;
    QString mcMissing;
    QString mcError;
    void* mpHandle = nullptr;
    bool mbComplete = false;
};

#endif // TCRUNTIMELIBRARY_H
