// The privacy notice and the terms of service, shown in the legal dialog and on the settings screen.
import { SUPPORT_EMAIL } from '../../config';

export const PRIVACY_PARAGRAPHS: readonly string[] = [
  '运营主体：青岩软件开发工作室。隐私与用户支持邮箱：' + SUPPORT_EMAIL + '。你可通过该邮箱提出数据访问、更正、删除和服务问题。',
  '未登录时，工资设置、工时、外快和愿望保存在本机。清除应用数据或卸载可能使本机记录丢失，请先导出。',
  '手机号用于验证码登录、识别账号及注销验证。登录后工资设置、工时、外快和愿望会发送至岚栖时钟服务端，用于跨设备保存与恢复。',
  '头像和昵称仅在你主动设置时上传。头像通过图片链接展示，请勿使用包含敏感信息的图片。',
  '短信由阿里云短信服务发送，服务器及数据库用于账号和记录存储，数据库与头像备份保存至阿里云OSS。服务端会记录处理请求所需的网络和错误日志。',
  '设置页可导出账号及本机数据、退出所有设备或用本人手机验证码注销。导出的文件包含收入等私密信息，请自行妥善保存，不要随意转发。',
  '注销会删除在线账号和关联记录，并清理本机该账号副本；隔离备份按配置的保留周期到期清理。已由你导出或分享的文件不会自动删除。',
  '网络失败时记录可能仅保存在本机；请以同步状态为准。同一账号的设置和工时按实际修改时间自动采用最新版本，无需手工选择冲突版本。云同步与备份相互独立，云端数据每天北京时间22:00备份一次；建议另行定期导出重要记录。',
];

export const TERMS_PARAGRAPHS: readonly string[] = [
  '本服务由青岩软件开发工作室运营，用户支持邮箱：' + SUPPORT_EMAIL + '。',
  '岚栖时钟根据你填写的工资、作息与工时估算收入，结果可能包含按排班推算的记录，不是雇主工资单或实际到账凭证。',
  '请核对税后工资、公积金、奖金、排班和加班规则；手工确认工时优先于自动采样，“今日休息”使对应日期工资归零，外快独立保留。',
  '请勿使用服务提交违法内容、滥发短信、尝试访问他人数据或干扰服务。账号验证码应由本人保管，不要转发。',
  '升级、断网或系统清理可能影响本机数据，建议定期导出。新功能和收费项目以实际提供并明确说明的内容为准。',
];

/** What the legal dialog shows: the privacy notice or the terms of service. */
export type LegalSubject = 'privacy' | 'service';

/** The dialog's label and heading for each subject. */
export const LEGAL_TITLES: Record<LegalSubject, string> = {
  privacy: '隐私说明',
  service: '用户协议',
};
