// Customers, ERP partners, the citizen registry, sign-up, POS users and legal documents.
#include "backend/network/api_request_body.h"
#include "backend/network/api_service.h"

namespace zarv {

using namespace ApiRequestBody;

namespace {

/// An open-kind field of the POS information that holds something: not null and, for a
/// text, not empty.
bool holdsValue(const Value& value)
{
    // Null is ruled out before the kind and the text are looked at.
    if (value.isNull())
        return false;
    // Emptiness is tested for texts alone. A value of another kind counts as held whatever it
    // contains, so a numeric phone is sent while an empty text is dropped.
    return value.kind() != ValueKind::text || !value.toText().isEmpty();
}

// Leaves the key out of the body entirely instead of sending an empty text. There is no trimming,
// so a value of blanks counts as filled and is written.
void putWhenNotEmpty(ApiService::Json& fields, const char* key, const QString& value)
{
    if (!value.isEmpty())
        fields[key] = text(value);
}

} // namespace

// ---- POS customers -----------------------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::customerList(CustomerFilter filter)
{
    Json body = Json::object();
    // Indexing a missing key creates the nested objects on the way, giving
    // {"cnd":{"is_customer":{"exact":true}}}. With any other filter the body stays the empty
    // object {}.
    if (filter == CustomerFilter::customersOnly)
        body["cnd"]["is_customer"]["exact"] = true;
    return postJson(QStringLiteral("/b10/pos/customer_list/"), body);
}

QCoro::Task<GenericResponse> ApiService::customerDetails(PosCustomerModel customer)
{
    return getRequest(idPath("/b10/pos/customer/", customer.pk.value_or(QString())));
}

QCoro::Task<GenericResponse> ApiService::addCustomerNote(Json note)
{
    return postHeaderBody(QStringLiteral("/b10/customer_note/"), objectCopy(note, "addCustomerNote"));
}

// ---- ERP partners and the citizen registry ---------------------------------------------------

QCoro::Task<GenericResponse> ApiService::odooPartnerList(qint64 companyId, std::optional<bool> isCompany, qint64 limit, qint64 offset,
                                                         QString search)
{
    Json params = Json::object();
    params["company_id"] = companyId;
    params["limit"] = limit;
    params["offset"] = offset;
    params["active_only"] = true;
    // Three states are possible: unset sends no "is_company" key, while true and false are both
    // sent. Testing the value instead of its presence would lose the explicit false.
    if (isCompany)
        params["is_company"] = *isCompany;
    // A blank search adds no key, so the list is asked for without a search condition instead of
    // with an empty one.
    if (const std::optional<QString> trimmed = notBlank(search))
        params["search"] = text(*trimmed);
    putWhenNotEmpty(params, "brc", storedBrcText());
    return postJson(QStringLiteral("/m25_new/odoo/partner/list/"), rpcBody(std::move(params)));
}

// Builds the partner under two rules. The main fields (ref, name, email, mobile) are written even
// when empty, while the secondary ones are left out when empty or unset. Clearing a secondary
// field in the form therefore sends no key for it, not an empty text.
QCoro::Task<GenericResponse> ApiService::upsertOdooPartner(OdooPartnerUpsert partner)
{
    // Read once, because the same value goes both into the params and beside them in the envelope
    // below.
    const QString brc = storedBrcText();
    Json params = Json::object();
    // Without a partner id the key is absent, not null.
    if (partner.partnerId)
        params["id"] = *partner.partnerId;
    params["company_id"] = partner.companyId;
    params["ref"] = text(partner.ref);
    params["name"] = text(partner.name);
    params["is_company"] = partner.isCompany;
    params["email"] = text(partner.email);
    params["mobile"] = text(partner.mobile);
    putWhenNotEmpty(params, "phone2", partner.phone2);
    putWhenNotEmpty(params, "last_name", partner.lastName);
    putWhenNotEmpty(params, "date_of_birth", partner.dateOfBirth);
    putWhenNotEmpty(params, "gender", partner.gender);
    params["active"] = true;
    params["brc"] = text(brc);
    if (partner.countryId)
        params["country_id"] = *partner.countryId;
    if (partner.stateId)
        params["state_id"] = *partner.stateId;
    putWhenNotEmpty(params, "street", partner.street);
    putWhenNotEmpty(params, "street2", partner.street2);
    putWhenNotEmpty(params, "city", partner.city);
    if (partner.tezoAdminId)
        params["tezo_admin_id"] = text(*partner.tezoAdminId);
    putWhenNotEmpty(params, "image", partner.image);
    // An explicit false is sent as well; the key is missing just when the verification state is
    // unset.
    if (partner.xypVerified)
        params["xyp_verified"] = *partner.xypVerified;

    // The JSON-RPC envelope is put together by hand here, unlike in odooPartnerList, and carries
    // the brc next to "params" as well as inside it. The constant id is enough because each call
    // is a single request in its own HTTP exchange.
    Json body = Json::object();
    body["jsonrpc"] = "2.0";
    body["brc"] = text(brc);
    body["method"] = "call";
    // The params are moved from, so every field has to be written above this line.
    body["params"] = std::move(params);
    body["id"] = 1;
    return postJson(QStringLiteral("/m25_new/odoo/partner/upsert/"), body);
}

QCoro::Task<GenericResponse> ApiService::xypCitizenOtpRequest(qint64 companyId, QString registerNo)
{
    Json params = Json::object();
    params["company_id"] = companyId;
    params["brc"] = text(storedBrcText());
    params["regnum"] = text(registerNo);
    return postJson(QStringLiteral("/m25_new/xyp_citizen_otp_request/"), rpcBody(std::move(params)));
}

// Follows xypCitizenOtpRequest: the company and register number are sent again, this time with the
// code the citizen received. A code requested later replaces the earlier one, so the last code
// received is the one to pass.
QCoro::Task<GenericResponse> ApiService::xypCitizenLookupWithOtp(qint64 companyId, QString otpCode, QString registerNo)
{
    Json params = Json::object();
    params["company_id"] = companyId;
    params["brc"] = text(storedBrcText());
    params["regnum"] = text(registerNo);
    params["otp_code"] = text(otpCode);
    params["include_image"] = true;
    return postJson(QStringLiteral("/m25_new/xyp_citizen_lookup_otp/"), rpcBody(std::move(params)));
}

// ---- Company lookup and sign-up ----------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::checkCompanyByRegNo(QString registerNo)
{
    // The number is typed text placed in a query string, so it is percent-encoded: an unencoded
    // "&" or "#" would end the parameter early. The call goes out with noHeader, as do the other
    // lookups and the sign-up in this section.
    return getRequest(QStringLiteral("/m25_new/vatps_register_info/?register_no=") + percentEncoded(registerNo),
                      HeaderType::noHeader);
}

QCoro::Task<GenericResponse> ApiService::checkRegEmail(Json fields)
{
    return postHeaderBody(QStringLiteral("/b01/check_phone_email_regno/"), objectCopy(fields, "checkRegEmail"),
                          HeaderType::noHeader);
}

// The company and the POS travel in one body under separate keys, "hdr" and "hdr1", so fields of
// the same name in the two objects don't overwrite each other.
QCoro::Task<GenericResponse> ApiService::createNewUser(Json company, Json pos)
{
    Json body = Json::object();
    body["hdr"] = objectCopy(company, "createNewUser");
    body["hdr1"] = objectCopy(pos, "createNewUser");
    return postJson(QStringLiteral("/b01/v2/company_pos/"), body, HeaderType::noHeader);
}

// ---- Sellers and waiters -----------------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::addPosUser(Json user)
{
    return postHeaderBody(QStringLiteral("/m25_new/v2/inventory_pos_user_insert/"), objectCopy(user, "addPosUser"));
}

// The user to change is named by the id in the path; the body holds a copy of the caller's fields
// and gets no id added here.
QCoro::Task<GenericResponse> ApiService::editPosUser(Json user, QString userId)
{
    return postHeaderBody(idPath("/m25_new/v2/inventory_pos_user/", userId), objectCopy(user, "editPosUser"));
}

// ---- Contract and legal documents --------------------------------------------------------------

QCoro::Task<GenericResponse> ApiService::acceptContract(Json acceptance)
{
    return postJson(QStringLiteral("/b01/company/accept_contract/"), objectCopy(acceptance, "acceptContract"));
}

QCoro::Task<GenericResponse> ApiService::getCompanyTermsHtml(InfoModel info)
{
    return companyLegalDocHtml(QLatin1StringView("terms"), info);
}

QCoro::Task<GenericResponse> ApiService::getCompanyContractHtml(InfoModel info)
{
    return companyLegalDocHtml(QLatin1StringView("contract"), info);
}

// Common to the terms and the contract, which differ by document type alone. What the POS
// information lacks is left out of the body instead of being sent empty, with the owner's names as
// the exception below. It reads `info` completely before returning the task, so the reference need
// not outlive the call.
QCoro::Task<GenericResponse> ApiService::companyLegalDocHtml(QLatin1StringView documentType, const InfoModel& info) const
{
    Json fields = Json::object();
    fields["document_type"] = text(documentType);
    fields["contract_no"] = ".........";
    if (!info.companyTaxpayerNo.isEmpty()) {
        fields["register_no"] = text(info.companyTaxpayerNo);
        // The length decides the kind of taxpayer: a number of 7 characters is sent as a company,
        // one of 8 or more, such as 10, as a citizen. With no number neither key is sent, so an
        // empty number is never reported as a company.
        fields["is_citizen"] = info.companyTaxpayerNo.size() > 7;
    }
    putWhenNotEmpty(fields, "name", info.companyName);
    putWhenNotEmpty(fields, "address", info.address);
    // The phone and the email have no fixed kind, so they are checked with holdsValue and passed
    // on through their own JSON form instead of being turned into text.
    if (holdsValue(info.phone))
        fields["phone"] = info.phone.toJson();
    if (holdsValue(info.email))
        fields["email"] = info.email.toJson();
    // The owner's names are tested for presence, not for content: a name that is set but empty is
    // sent as an empty text, whereas an empty company name above is dropped.
    if (info.companyOwnerFirstName)
        fields["first_name"] = text(*info.companyOwnerFirstName);
    if (info.companyOwnerLastName)
        fields["last_name"] = text(*info.companyOwnerLastName);
    return postHeaderBody(QStringLiteral("/b01/company/document_html/"), std::move(fields));
}

} // namespace zarv
