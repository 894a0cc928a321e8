// scripts/checkmessages' parser: clang-query's "let" and "match" over one compile, printed as
// clang-query prints them with "set output diag" and "set bind-root false", the walk kept to
// the declarations the compile itself read from source. The precompiled header holds only
// system headers, whose nodes no finding may name, yet walking them (and building their parent
// map) made a parse of an empty file take 1.7 s instead of 0.3 s.
//     checkmessages-parser -p <compile commands folder> -f <query file> <source>...
#include "clang/AST/ASTConsumer.h"
#include "clang/AST/ASTContext.h"
#include "clang/AST/Decl.h"
#include "clang/AST/ParentMapContext.h"
#include "clang/ASTMatchers/ASTMatchFinder.h"
#include "clang/ASTMatchers/Dynamic/Diagnostics.h"
#include "clang/ASTMatchers/Dynamic/Parser.h"
#include "clang/Basic/SourceManager.h"
#include "clang/Frontend/CompilerInstance.h"
#include "clang/Frontend/FrontendAction.h"
#include "clang/Tooling/CommonOptionsParser.h"
#include "clang/Tooling/Tooling.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace clang;
using namespace clang::ast_matchers;
using clang::ast_matchers::internal::DynTypedMatcher;
using clang::ast_matchers::dynamic::Diagnostics;
using clang::ast_matchers::dynamic::Parser;
using clang::ast_matchers::dynamic::VariantValue;

namespace {

llvm::cl::OptionCategory Category("checkmessages-parser");
llvm::cl::opt<std::string> QueryFile("f", llvm::cl::desc("the query file"), llvm::cl::Required,
                                     llvm::cl::cat(Category));

struct TQuery
{
    std::vector<DynTypedMatcher> Matchers;
};

class TCollect : public MatchFinder::MatchCallback
{
public:
    explicit TCollect(std::vector<BoundNodes> &found) : m_found(found) {}
    void run(const MatchFinder::MatchResult &result) override { m_found.push_back(result.Nodes); }

private:
    std::vector<BoundNodes> &m_found;
};

// Which function a bound function, or the function a call calls, is, so that calls are joined
// to definitions by the function and not by the name they are written with: "method" for a
// member function or a lambda's body, else its qualified name, and for one of internal linkage
// also the file that defines it (two files' own helpers may share a name).
std::string FunctionIdentity(const DynTypedNode &node, const SourceManager &sources)
{
    const FunctionDecl *function = node.get<FunctionDecl>();
    if (!function)
        if (const auto *call = node.get<CallExpr>())
            function = call->getDirectCallee();
    if (!function)
        return {};
    if (isa<CXXMethodDecl>(function))
        return "method";
    if (const FunctionDecl *pattern = function->getTemplateInstantiationPattern())
        function = pattern;
    std::string identity = function->getQualifiedNameAsString();
    if (!function->isExternallyVisible()) {
        const FunctionDecl *defined = function->getDefinition();
        const PresumedLoc place = sources.getPresumedLoc(
            sources.getFileLoc((defined ? defined : function)->getLocation()));
        if (place.isValid())
            identity += std::string("@") + place.getFilename();
    }
    return identity;
}

class TConsumer : public ASTConsumer
{
public:
    explicit TConsumer(const TQuery &query) : m_query(query) {}

    bool HandleTopLevelDecl(DeclGroupRef group) override
    {
        // A function instantiated at the end of the unit is handed over too; the walk reaches
        // it through its template.
        for (Decl *decl : group) {
            const auto *function = dyn_cast<FunctionDecl>(decl);
            if (!function || !function->isTemplateInstantiation())
                m_own.push_back(decl);
        }
        return true;
    }

    void HandleTranslationUnit(ASTContext &context) override
    {
        context.setTraversalScope(m_own);
        const SourceManager &sources = context.getSourceManager();
        for (const DynTypedMatcher &matcher : m_query.Matchers) {
            std::vector<BoundNodes> found;
            TCollect collect(found);
            MatchFinder finder;
            if (!finder.addDynamicMatcher(matcher, &collect)) {
                llvm::errs() << "Not a valid top-level matcher.\n";
                continue;
            }
            finder.matchAST(context);
            unsigned number = 0;
            for (const BoundNodes &nodes : found) {
                llvm::outs() << "\nMatch #" << ++number << ":\n\n";
                for (const auto &bound : nodes.getMap()) {
                    const clang::SourceLocation at = bound.second.getSourceRange().getBegin();
                    if (at.isInvalid())
                        continue;
                    // Where clang's diagnostics put it: a macro's argument where it is
                    // written, the rest of a macro where it is expanded.
                    const PresumedLoc place = sources.getPresumedLoc(sources.getFileLoc(at));
                    if (place.isInvalid())
                        continue;
                    llvm::outs() << place.getFilename() << ':' << place.getLine() << ':'
                                 << place.getColumn() << ": note: \"" << bound.first
                                 << "\" binds here\n";
                    const std::string function = FunctionIdentity(bound.second, sources);
                    if (!function.empty())
                        llvm::outs() << place.getFilename() << ':' << place.getLine() << ':'
                                     << place.getColumn() << ": note: \"" << bound.first
                                     << "\" is " << function << '\n';
                }
            }
            llvm::outs() << found.size() << (found.size() == 1 ? " match.\n" : " matches.\n");
        }
    }

private:
    const TQuery &m_query;
    std::vector<Decl *> m_own;
};

class TAction : public ASTFrontendAction
{
public:
    explicit TAction(const TQuery &query) : m_query(query) {}
    std::unique_ptr<ASTConsumer> CreateASTConsumer(CompilerInstance &, StringRef) override
    {
        return std::make_unique<TConsumer>(m_query);
    }

private:
    const TQuery &m_query;
};

class TFactory : public tooling::FrontendActionFactory
{
public:
    explicit TFactory(const TQuery &query) : m_query(query) {}
    std::unique_ptr<FrontendAction> create() override { return std::make_unique<TAction>(m_query); }

private:
    const TQuery &m_query;
};

// The query file's commands: "set" (the check's two, fixed here), "let" and "match".
bool ReadQuery(const std::string &path, TQuery &query)
{
    auto buffer = llvm::MemoryBuffer::getFile(path);
    if (!buffer) {
        llvm::errs() << path << ": cannot be read\n";
        return false;
    }
    Parser::NamedValueMap named;
    llvm::SmallVector<StringRef, 32> lines;
    (*buffer)->getBuffer().split(lines, '\n');
    for (StringRef line : lines) {
        line = line.trim();
        if (line.empty() || line.startswith("#"))
            continue;
        if (line == "set output diag" || line == "set bind-root false")
            continue;
        Diagnostics diagnostics;
        if (line.consume_front("let ")) {
            const auto [name, rest] = line.trim().split(' ');
            StringRef code = rest;
            VariantValue value;
            if (!Parser::parseExpression(code, nullptr, &named, &value, &diagnostics)) {
                llvm::errs() << "let " << name << ": " << diagnostics.toStringFull() << '\n';
                return false;
            }
            named[name.str()] = value;
        } else if (line.consume_front("match ")) {
            StringRef code = line;
            llvm::Optional<DynTypedMatcher> matcher =
                Parser::parseMatcherExpression(code, nullptr, &named, &diagnostics);
            if (!matcher) {
                llvm::errs() << "match: " << diagnostics.toStringFull() << '\n';
                return false;
            }
            query.Matchers.push_back(*matcher);
        } else {
            llvm::errs() << "not understood: " << line << '\n';
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, const char **argv)
{
    auto options = tooling::CommonOptionsParser::create(argc, argv, Category);
    if (!options) {
        llvm::errs() << options.takeError();
        return 1;
    }
    TQuery query;
    if (!ReadQuery(QueryFile, query))
        return 1;
    tooling::ClangTool tool(options->getCompilations(), options->getSourcePathList());
    TFactory factory(query);
    return tool.run(&factory);
}
