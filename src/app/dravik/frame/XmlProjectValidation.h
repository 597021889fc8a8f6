#pragma once
// The program's XML validation as the XML editors ask it: the XML schema validator.

#include "app/dravik/analysis/xml/XmlSchemaValidator.h"
#include "app/dravik/editor/ui/TextEditXML.h"

class XmlProjectValidation : public XmlEditorValidation {
public:
    // Lives to the end of the program, so editors destroyed after the frame can still detach.
    static XmlProjectValidation& instance() {
        static XmlProjectValidation validation;
        return validation;
    }

    void requestValidation(const std::vector<std::string>& files, wxEvtHandler* target) override {
        XmlSchemaValidator::instance().requestValidation(files, target);
    }
    void detach(wxEvtHandler* target) override { XmlSchemaValidator::instance().detachTarget(target); }
};
