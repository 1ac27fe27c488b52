#pragma once
// Formula cells of the configuration file.
//
// Expression: one parsed formula; ParamExpression: {"name":formula,...}
// read with the key:value rules of ConfigDictionary (so its formulas cannot
// hold ',' or ':'). Both are counted, registered as "Config.Expression" and
// "Config.ParamExpression", and read the configuration file's formula cells
// through ConfigUtility's cell readers, which this file installs when the
// library loads (InstallReaders puts them back).
#include <string>
#include <string_view>

#include "core/formula/Node.h"
#include "core/tables/ConfigDictionary.h"
#include "runtime/RefCounted.h"

namespace Config {

class Expression : public rt::RefCounted {
public:
    // Null for a null or empty text and for a text holding "(%)". A text
    // that fails to parse logs "Expression error:{0}" with the text, then
    // the error, and gives an Expression without a tree.
    static rt::Ref<Expression> InitConfig(std::string_view text);
    static rt::Ref<Expression> ReaderBinary(std::string_view text) { return InitConfig(text); }

    // Evaluates the tree. Without one (the text did not parse) raises
    // SimpleExpressionEngine::SyntaxException "Expression has no tree: {text}".
    double GetValue(SimpleExpressionEngine::IContext& context) const;

    SimpleExpressionEngine::NodePtr node;  // null when parsing failed
    std::string text;                      // the formula as read
};

class ParamExpression : public rt::RefCounted, public BF::ConfigDictionary<std::string, rt::Ref<Expression>> {
public:
    // Keys as they are, each value through Expression::InitConfig (so a
    // value may be null). A repeated key is logged and the first kept.
    static rt::Ref<ParamExpression> ReaderBinary(std::string_view text);
};

// Points ConfigUtility::formulaReader and paramFormulaReader at the readers
// above.
void InstallReaders();

}  // namespace Config
