// The frame parser of the protocol client: every frame goes to dispatch, and a
// parser reset also drops a half-finished transport transfer.
#ifndef TCAPPCLIENTPARSER_H
#define TCAPPCLIENTPARSER_H

#include "tcWendaroIddParser.h"

class tcWendaroAppClient;

class tcAppClientParser : public tcWendaroIddParser
{
public:
    explicit tcAppClientParser(tcWendaroAppClient* apClient) : mpClient(apClient) {}

protected:
    void onMessage(const uint8_t* apFrame) override;
    void onReset() override;

private:
    tcWendaroAppClient* mpClient;
};

#endif // TCAPPCLIENTPARSER_H
